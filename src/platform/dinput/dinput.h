// DirectInput 8: the system keyboard as a 256-byte state table by DIK scan code, and
// the system mouse as buffered records.
//
// Both devices are fed by the window's event drain (platform/win/messages.h). A device
// is usable only while acquired and while the window has input focus: losing focus
// unacquires it (the next read says DIERR_INPUTLOST once) and regaining it acquires it
// again, so a windowed game keeps its keyboard after switching away. While a mouse is
// acquired the pointer is in relative mode; while a keyboard is acquired the window's
// key messages are withheld.
#pragma once

#include "platform/dinput/dikcodes.h"
#include "platform/win/wintypes.h"

#include <vector>

#define DIRECTINPUT_VERSION 0x0800

#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE
#define DIERR_INVALIDPARAM ((HRESULT)0x80070057)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000C)
#define DIERR_INPUTLOST ((HRESULT)0x8007001E)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154)

#define DISCL_EXCLUSIVE 0x00000001
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008

#define DIPH_DEVICE 0
#define DIGDD_PEEK 0x00000001
#define INFINITE 0xFFFFFFFFu

// Offsets of the mouse records (the fields of the standard mouse format).
#define DIMOFS_X 0
#define DIMOFS_Y 4
#define DIMOFS_Z 8
#define DIMOFS_BUTTON0 12
#define DIMOFS_BUTTON1 13
#define DIMOFS_BUTTON2 14
#define DIMOFS_BUTTON3 15

// One buffered event. Its size differs between 32- and 64-bit builds: callers pass
// sizeof, never a literal.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    std::uintptr_t uAppData;
};

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};

struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};

extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput8A;
extern const GUID DIPROP_BUFFERSIZE;
#define IID_IDirectInput8 IID_IDirectInput8A

class IDirectInputDevice8A {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT SetDataFormat(const DIDATAFORMAT* format);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header);
    HRESULT Acquire();
    HRESULT Unacquire();
    HRESULT GetDeviceState(DWORD size, LPVOID data);
    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* inOut, DWORD flags);

    enum class Kind { Keyboard, Mouse };
    explicit IDirectInputDevice8A(Kind kind);
    ~IDirectInputDevice8A();
    IDirectInputDevice8A(const IDirectInputDevice8A&) = delete;
    IDirectInputDevice8A& operator=(const IDirectInputDevice8A&) = delete;

    // What the event drain and the focus tracking do to a device.
    Kind DeviceKind() const { return kind_; }
    bool Acquired() const { return acquired_; }
    void Record(DWORD offset, DWORD data);
    void FocusLost();
    void FocusGained();

private:
    Kind kind_;
    ULONG refs_ = 1;
    bool formatSet_ = false;
    bool acquired_ = false;
    bool lostByFocus_ = false;
    bool reportLost_ = false;
    bool overflow_ = false;
    DWORD capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::vector<DIDEVICEOBJECTDATA> ring_;
};

class IDirectInput8A {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT CreateDevice(REFGUID device, IDirectInputDevice8A** out, void* outer);

private:
    ULONG refs_ = 1;
};

typedef IDirectInput8A IDirectInput8;
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef IDirectInput8A* LPDIRECTINPUT8;
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, void* outer);

namespace qvplat::test {

// Live DirectInput objects (interfaces and devices), for leak checks.
int LiveInputObjects();

} // namespace qvplat::test
