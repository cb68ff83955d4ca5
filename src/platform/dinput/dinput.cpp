/*
 * Keyboard events land in one key table shared by the whole module, while mouse events are
 * appended as records to a ring inside each acquired mouse device. The event drain calls the
 * qvplat::input functions, which walk the list of live devices that constructors and destructors
 * maintain. Both read methods drain events first, so a read sees current input and any focus
 * change that came with it. A device needs SetDataFormat before Acquire, and a mouse also needs a
 * buffer size before it yields records.
 */
#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dinput/input_events.h"
#include "platform/dinput/keytable.h"
#include "platform/win/messages.h"
#include "platform/win/timer.h"
#include "platform/win/window.h"

// SetDataFormat recognises these two formats by address, so a copy with equal contents is refused.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2, 16, 7, nullptr};

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID DIPROP_BUFFERSIZE = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

std::vector<IDirectInputDevice8A*> g_devices; // live devices, in creation order
int g_liveObjects = 0;
// Holds 0 or 1 per DIK code, shared by all keyboard devices; GetDeviceState turns 1 into the 0x80
// that callers test.
BYTE g_keyDown[256] = {};
// Shared by all mice and advanced only when a record is stored, so dropped records leave no gap.
DWORD g_sequence = 0;
bool g_relativeMode = false;

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Relative pointer mode exactly while a mouse device is acquired, so dialogs get a cursor.
void UpdatePointerMode() {
    bool want = std::any_of(g_devices.begin(), g_devices.end(), [](IDirectInputDevice8A* device) {
        return device->DeviceKind() == IDirectInputDevice8A::Kind::Mouse && device->Acquired();
    });
    // Before SDL video is up g_relativeMode stays unchanged, so a later call still sees the
    // difference and makes the switch.
    if (want == g_relativeMode || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    g_relativeMode = want;
    SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

void RecordToMice(DWORD offset, DWORD data) {
    for (IDirectInputDevice8A* device : g_devices)
        if (device->DeviceKind() == IDirectInputDevice8A::Kind::Mouse) device->Record(offset, data);
}

// DirectInput's button order: left, right, middle, extra.
int DirectInputButton(int sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

} // namespace

namespace qvplat::input {

void OnKey(int sdlScancode, bool down) {
    int dik = DikFromScancode(sdlScancode);
    // Code 0 means the key has no DIK code, so it must not mark entry 0 as pressed.
    if (dik) g_keyDown[dik] = down ? 1 : 0;
}

void OnMouseMotion(int dx, int dy) {
    // Movement is signed but the field is not: -3 is stored as 0xFFFFFFFD, and the reader converts
    // it back to a signed value.
    if (dx) RecordToMice(DIMOFS_X, DWORD(dx));
    if (dy) RecordToMice(DIMOFS_Y, DWORD(dy));
}

void OnMouseButton(int sdlButton, bool down) {
    int button = DirectInputButton(sdlButton);
    if (button >= 0) RecordToMice(DIMOFS_BUTTON0 + button, down ? 0x80 : 0);
}

void OnMouseWheel(float preciseY, bool flipped) {
    // One notch counts as 120, so half a notch gives 60. A movement that rounds to 0 leaves no
    // record.
    long dz = std::lround(double(preciseY) * 120.0);
    if (flipped) dz = -dz;
    if (dz) RecordToMice(DIMOFS_Z, DWORD(dz));
}

void OnFocusChanged(bool focused) {
    // A key released while another window has focus may never be reported here, so held keys would
    // otherwise stay down.
    if (!focused) std::memset(g_keyDown, 0, sizeof g_keyDown);
    for (IDirectInputDevice8A* device : g_devices) {
        if (focused)
            device->FocusGained();
        else
            device->FocusLost();
    }
    // Runs after the loop, once every device has its new acquired state.
    UpdatePointerMode();
}

bool KeyboardAcquired() {
    return std::any_of(g_devices.begin(), g_devices.end(), [](IDirectInputDevice8A* device) {
        return device->DeviceKind() == IDirectInputDevice8A::Kind::Keyboard && device->Acquired();
    });
}

} // namespace qvplat::input

IDirectInputDevice8A::IDirectInputDevice8A(Kind kind) : kind_(kind) {
    g_devices.push_back(this);
    ++g_liveObjects;
}

IDirectInputDevice8A::~IDirectInputDevice8A() {
    g_devices.erase(std::find(g_devices.begin(), g_devices.end(), this));
    --g_liveObjects;
    // The device has left the list by now, so destroying an acquired mouse gives the cursor back
    // unless another mouse is acquired.
    UpdatePointerMode();
}

ULONG IDirectInputDevice8A::AddRef() {
    return ++refs_;
}

ULONG IDirectInputDevice8A::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT IDirectInputDevice8A::SetDataFormat(const DIDATAFORMAT* format) {
    const DIDATAFORMAT* expected = kind_ == Kind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
    if (format != expected) return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::SetCooperativeLevel(HWND window, DWORD flags) {
    if (!window || !(flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE))) return DIERR_INVALIDPARAM;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::SetProperty(REFGUID property, const DIPROPHEADER* header) {
    // The size check is what makes the cast to DIPROPDWORD below valid.
    if (!SameGuid(property, DIPROP_BUFFERSIZE) || !header || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHow != DIPH_DEVICE)
        return DIERR_INVALIDPARAM;
    capacity_ = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    // Setting the size discards pending records. A size of 0 leaves the device unbuffered: Record
    // ignores events and GetDeviceData answers DIERR_NOTBUFFERED.
    ring_.assign(capacity_, DIDEVICEOBJECTDATA{});
    head_ = count_ = 0;
    overflow_ = false;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Acquire() {
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (acquired_) return DI_NOEFFECT;
    if (!qvplat::WindowHasFocus()) return DIERR_NOTACQUIRED;
    acquired_ = true;
    lostByFocus_ = reportLost_ = false;
    // Records from before this acquisition are dropped, so the caller starts with fresh input.
    head_ = count_ = 0;
    overflow_ = false;
    UpdatePointerMode();
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Unacquire() {
    bool was = acquired_;
    // Clearing lostByFocus_ keeps FocusGained from acquiring a device again that the caller gave
    // up on purpose.
    acquired_ = lostByFocus_ = reportLost_ = false;
    head_ = count_ = 0;
    UpdatePointerMode();
    return was ? DI_OK : DI_NOEFFECT;
}

void IDirectInputDevice8A::FocusLost() {
    if (!acquired_) return;
    acquired_ = false;
    lostByFocus_ = reportLost_ = true;
    head_ = count_ = 0;
}

void IDirectInputDevice8A::FocusGained() {
    // Only a device that focus loss took away comes back; one that was never acquired stays so.
    if (!lostByFocus_) return;
    acquired_ = true;
    // If focus returns before the next read, the loss is not reported at all.
    lostByFocus_ = reportLost_ = false;
}

HRESULT IDirectInputDevice8A::GetDeviceState(DWORD size, LPVOID data) {
    if (kind_ != Kind::Keyboard || size != 256 || !data) return DIERR_INVALIDPARAM;
    // Must come before the acquired_ test, because draining can run OnFocusChanged and change it.
    qvplat::DrainEvents();
    if (!acquired_) {
        HRESULT result = reportLost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        reportLost_ = false;
        return result;
    }
    BYTE* state = static_cast<BYTE*>(data);
    for (int i = 0; i < 256; ++i) state[i] = g_keyDown[i] ? 0x80 : 0;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* inOut,
                                            DWORD flags) {
    if (recordSize != sizeof(DIDEVICEOBJECTDATA) || !inOut) return DIERR_INVALIDPARAM;
    qvplat::DrainEvents();
    if (!acquired_) {
        HRESULT result = reportLost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        reportLost_ = false;
        return result;
    }
    if (capacity_ == 0) return DIERR_NOTBUFFERED;
    // With a null records pointer nothing is copied, but the count is still returned and, without
    // DIGDD_PEEK, the records are removed.
    std::size_t n = std::min<std::size_t>(*inOut, count_);
    // With a capacity of 16, head_ 14 and four records, the slots read are 14, 15, 0 and 1.
    for (std::size_t i = 0; records && i < n; ++i) records[i] = ring_[(head_ + i) % capacity_];
    *inOut = DWORD(n);
    // The overflow code is a success code: the records are delivered too. A peek leaves the flag
    // set for the next read.
    HRESULT result = overflow_ ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) {
        head_ = (head_ + n) % capacity_;
        count_ -= n;
        overflow_ = false;
    }
    return result;
}

void IDirectInputDevice8A::Record(DWORD offset, DWORD data) {
    if (!acquired_ || capacity_ == 0) return;
    // A full ring keeps its oldest records and drops the new one.
    if (count_ == capacity_) {
        overflow_ = true;
        return;
    }
    ring_[(head_ + count_) % capacity_] = DIDEVICEOBJECTDATA{offset, data, timeGetTime(), ++g_sequence, 0};
    ++count_;
}

ULONG IDirectInput8A::AddRef() {
    return ++refs_;
}

ULONG IDirectInput8A::Release() {
    ULONG left = --refs_;
    // Devices hold no reference to this object, so they may outlive it.
    if (left == 0) {
        --g_liveObjects;
        delete this;
    }
    return left;
}

HRESULT IDirectInput8A::CreateDevice(REFGUID device, IDirectInputDevice8A** out, void*) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (SameGuid(device, GUID_SysKeyboard))
        *out = new IDirectInputDevice8A(IDirectInputDevice8A::Kind::Keyboard);
    else if (SameGuid(device, GUID_SysMouse))
        *out = new IDirectInputDevice8A(IDirectInputDevice8A::Kind::Mouse);
    return *out ? DI_OK : DIERR_DEVICENOTREG;
}

HRESULT DirectInput8Create(HINSTANCE, DWORD, REFIID iid, LPVOID* out, void*) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!SameGuid(iid, IID_IDirectInput8A)) return DIERR_INVALIDPARAM;
    ++g_liveObjects;
    *out = new IDirectInput8A;
    return DI_OK;
}

namespace qvplat::test {

int LiveInputObjects() {
    return g_liveObjects;
}

} // namespace qvplat::test
