// The hero's weapons. For now only the weapon in hand and the tweak values the
// console writes, doing nothing yet.
#pragma once

struct strItem; // an item of the item manager

// The ten tweak values of the weapon in hand: carried position, aimed position, and
// four turn values of its description.
enum class EWeaponTweak { X, Y, Z, AX, AY, AZ, RX, RAX, RY, RAY };

class CBronie {
public:
    void SetHandTweak(EWeaponTweak tweak, float value);

    strItem* m_pActBron = nullptr; // the weapon in hand or null
};

extern CBronie Bronie;
