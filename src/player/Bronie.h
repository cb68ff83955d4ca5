// Stand-in for the hero's weapons: the weapon in hand, the tweak values the console
// writes, and refilling the ammunition (noted for tests).
#pragma once

struct strItem; // an item of the item manager

// The ten tweak values of the weapon in hand: carried position, aimed position, and
// four turn values of its description.
enum class EWeaponTweak { X, Y, Z, AX, AY, AZ, RX, RAX, RY, RAY };

class CBronie {
public:
    void SetHandTweak(EWeaponTweak tweak, float value);
    void FullAmmo();

    strItem* m_pActBron = nullptr; // the weapon in hand or null
};

extern CBronie Bronie;
