// Device creation, state read-back, surfaces, reference counts, loss and reset.
#include <cstdlib>

#include "gl_fixture.h"

namespace {

using qvplat::test::DeviceState;

// Checks what the device promises apart from drawing: creation, state, loss and reset, reference
// counts, and copies between surfaces. The VideoMemory and DeviceCreation tests run without the
// fixture, because they examine what happens before a window or device exists and so must make and
// destroy their own. The Device tests start from the fixture's working device and must hand it
// back with no resource alive, or its teardown fails. Environment variables and injected faults
// outlive a test, so a test that sets them also clears them or uses them up.
class Device : public qvtest::GlTest {};

// The launcher asks before any window or device exists; without the variable the
// renderer itself answers.
TEST(VideoMemory, IsFoundBeforeAnyWindowWithoutTheVariable) {
    ::unsetenv("QV_VIDEO_MEMORY_MB");
    // The precondition of the whole test: a window left over from an earlier test in the same
    // process would make the query below prove nothing.
    ASSERT_EQ(qvplat::MainWindow(), nullptr);
    // The tests' GL is Mesa's llvmpipe (LIBGL_ALWAYS_SOFTWARE): a software rasteriser has
    // no video memory of its own.
    std::uint64_t total = 1, free = 1;
    // Both outputs start at 1, so a 0 afterwards can only have been written by the call.
    qvplat::QueryVideoMemory(&total, &free);
    EXPECT_TRUE(qvplat::SoftwareRenderer());
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, total);
    ::setenv("QV_VIDEO_MEMORY_MB", "96", 1);
    // The query reads the variable anew instead of keeping its first answer, and accepts null for
    // an output the caller does not want.
    qvplat::QueryVideoMemory(&total, nullptr);
    // The variable counts megabytes and the result bytes: 96 << 20 is 100,663,296.
    EXPECT_EQ(total, std::uint64_t(96) << 20);
    EXPECT_FALSE(qvplat::SoftwareRenderer()) << "the stated card";
    ::unsetenv("QV_VIDEO_MEMORY_MB");
}

// Walks through one interface's life: refused without a window, then a device made from the device
// window alone, two injected failures, a success, and a second device refused while the first
// lives. The steps depend on each other, since only one device can exist at a time.
TEST(DeviceCreation, NeedsTheWindowContextAndHonoursInjectedFailures) {
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr); // no window, no GL context
    HWND window = qvtest::MakeTestWindow();
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_NE(std::string(id.Description), "");

    D3DPRESENT_PARAMETERS params = qvtest::WindowedParams(window, 64, 48);
    IDirect3DDevice9* device = nullptr;
    // The focus window is null here; params.hDeviceWindow supplies the window instead.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3D_OK)
        << "the device window alone is enough";
    // Must go before the next attempts, which would otherwise be refused for the living device and
    // not for the injected fault.
    if (device) device->Release();

    // Exactly two calls fail. The third, after the loop, must succeed, which shows that the fault
    // is used up and leaves nothing behind.
    qvplat::test::FailNext("CreateDevice", 2, D3DERR_NOTAVAILABLE);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                    &device),
                  D3DERR_NOTAVAILABLE);
        // The variable still held the address of the released device before the first attempt, so
        // null here proves that a failing CreateDevice clears its output.
        EXPECT_EQ(device, nullptr);
    }
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
        D3D_OK);
    // Starts null and stays unreleased, since the call is expected to fail while the first device
    // owns the context.
    IDirect3DDevice9* second = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &params, &second), D3DERR_NOTAVAILABLE)
        << "one device on the one context";
    EXPECT_EQ(device->Release(), 0u);
    // Reaching 0 also shows that the refused CreateDevice calls left no reference on the
    // interface.
    EXPECT_EQ(d3d->Release(), 0u);
    DestroyWindow(window);
}

TEST(DeviceCreation, FormatChecksAndModes) {
    HWND window = qvtest::MakeTestWindow();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Each format goes through both depth-stencil queries below, which must agree: a format that
    // is accepted on its own but fails to match the back buffer, or the reverse, breaks the test.
    struct Case {
        D3DFORMAT format;
        HRESULT expected;
    } cases[] = {{D3DFMT_D16, D3D_OK},
                 {D3DFMT_D24X8, D3D_OK},
                 {D3DFMT_D24S8, D3D_OK},
                 {D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
                 {D3DFMT_D24X4S4, D3DERR_NOTAVAILABLE},
                 {D3DFMT_D32, D3DERR_NOTAVAILABLE}};
    for (const Case& c : cases) {
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                         D3DRTYPE_SURFACE, c.format),
                  c.expected)
            << c.format;
        EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, c.format),
                  c.expected);
    }
    // Multisampling is refused even for the common back buffer format; the quality output is
    // optional and may be null.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                              D3DMULTISAMPLE_4_SAMPLES, nullptr),
              D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The version is packed as 0xFFFF0300 for 3.0, with the major number above the minor, so a
    // plain numeric comparison orders versions correctly.
    EXPECT_GE(caps.PixelShaderVersion, DWORD(D3DPS_VERSION(3, 0)));

    // Sizes that fit the screen the test sees are offered (the display's own modes, or
    // the launcher's common sizes up to the desktop), whatever that screen is.
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    // The count bounds the loop: indices 0 to count - 1 must each give a mode, and count itself
    // must be refused further down.
    UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_LE(mode.Width, desktop.Width);
        EXPECT_LE(mode.Height, desktop.Height);
    }
    // Compares two conditions for equality, so it fails in both directions: a 1920x1080 desktop
    // must offer at least one mode, and a 600x400 desktop must offer none.
    EXPECT_EQ(count > 0, desktop.Width >= 640 && desktop.Height >= 480);
    D3DDISPLAYMODE mode{};
    // The first index past the end. With no modes at all this is index 0, which must be refused
    // too.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    d3d->Release();
    DestroyWindow(window);
}

// Reads defaults, changes them, reads the changes back, then resets and expects the defaults
// again. Scene pairing is checked in between, because it is state of the same device.
TEST_F(Device, StatesReadBackAndResetRestoresDefaults) {
    DWORD value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    // Depth testing starts enabled because the fixture asks for an automatic depth-stencil
    // surface; without one the Direct3D default is D3DZB_FALSE.
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, DWORD(D3DZB_TRUE));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Sampler 3 is used, not 0, so a layer that ignored the sampler index when resetting would be
    // noticed.
    device->SetSamplerState(3, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_NONE));
    device->GetRenderState(D3DRS_FOGENABLE, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetSamplerState(3, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    // Scenes do not nest: a second begin is refused, yet the first scene stays open and its end
    // still succeeds.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);

    // No scene is open and no default-pool resource is alive at this point, so nothing stands in
    // the way of the reset.
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    device->GetSamplerState(3, D3DSAMP_MAGFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
}

// Tries a reset with one blocker at a time, first a default-pool texture and then a back buffer
// reference, and finally with neither. A managed texture stays alive throughout to show that it
// does not count.
TEST_F(Device, ResetRefusedWhileDefaultPoolResourceOrBackBufferReferenceLives) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
              D3D_OK);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    // Asking for 0 levels gives the full chain: 8, 4, 2 and 1 pixels on a side, which makes four.
    EXPECT_EQ(managed->GetLevelCount(), 4u);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    // A refused reset has an effect of its own: the device was never lost, yet it now reports that
    // it needs a reset until one succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();

    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The texture is gone by now, so the refusal can only come from the back buffer reference.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    back->Release();

    EXPECT_EQ(device->Reset(&params), D3D_OK) << "managed resources do not block a reset";
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Draws and reads back once more, to show that the device works again after two refused resets
    // and not merely reports success.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Rgb(ReadBackBuffer(), 5, 5), 0x405060u);
    managed->Release();
}

// The calls pass focus first and minimised second. Losing focus alone leaves a windowed device
// working but loses a full-screen one, while minimising loses even a windowed device. Getting
// focus back never restores the device by itself; a reset must follow.
TEST_F(Device, FocusLossLosesAFullScreenDeviceMinimisingAnyDevice) {
    qvplat::NotifyDeviceFocus(false, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK) << "windowed";
    qvplat::NotifyDeviceFocus(false, true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST) << "minimised";
    // Focus has to return before the reset, because a reset during the loss is itself answered
    // with D3DERR_DEVICELOST, as the full-screen part shows.
    qvplat::NotifyDeviceFocus(true, false);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    // A copy, so that params stays windowed and can bring the device back at the end.
    D3DPRESENT_PARAMETERS full = params;
    full.Windowed = FALSE;
    ASSERT_EQ(device->Reset(&full), D3D_OK);
    qvplat::NotifyDeviceFocus(false, false);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&full), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    qvplat::NotifyDeviceFocus(true, false);
    // With focus back the state moves from lost to not reset, the one from which Reset can
    // succeed.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(Device, InjectedLossAtPresentThenNotResetAfterPasses) {
    // What QV_FAULTS=DeviceLost@2+3 does.
    ::setenv("QV_FAULTS", "DeviceLost@2+3,Reset:1", 1);
    // The faults are taken from the variable here, so this must follow the setenv.
    qvplat::test::ResetFaults();
    // DeviceLost@2+3 strikes at the second Present. Both calls still return D3D_OK, and the loss
    // only shows in the state afterwards.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(qvplat::test::GetDeviceState(), DeviceState::Lost);
    // These are the three polls named by +3. The fourth, after the clear, reports that the device
    // may be reset.
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // While lost, drawing succeeds and does nothing.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Reset:1 makes one reset fail with this error; the next call goes through without any other
    // change.
    EXPECT_EQ(device->Reset(&params), D3DERR_OUTOFVIDEOMEMORY) << "the injected reset failure";
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    // Had the white clear taken effect and survived, this pixel would read 0xFFFFFF.
    EXPECT_EQ(Rgb(ReadBackBuffer(), 1, 1), 0u) << "the clear while lost drew nothing";
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ::unsetenv("QV_FAULTS");
    // Run after the variable is removed, so that the faults are cleared and later tests in the
    // process start without them.
    qvplat::test::ResetFaults();
}

// Follows the counts of a texture, one of its levels and a plain surface. A level shares its
// texture's lifetime, binding a texture does not prolong it, and each living resource holds a
// reference on the device.
TEST_F(Device, ReferenceCountsAndLiveObjects) {
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &plain, nullptr),
        D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // Counted before GetSurfaceLevel, so only the plain surface is expected here.
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Surface), 1);
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Texture), 1);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    // The caller's own reference is gone; the 1 that remains belongs to the level.
    EXPECT_EQ(texture->Release(), 1u) << "the level holds its texture";
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Texture), 1);
    // The pointer may still be used after its Release only because the level keeps the texture
    // alive.
    device->SetTexture(0, texture);
    // Dropping the level takes the texture with it, although the texture is bound to stage 0.
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Texture), 0);
    // Starts as a non-null marker, so the null below must have been written by GetTexture.
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr) << "a released texture is unbound";
    // Live resources keep the device: its last reference goes with them.
    device->AddRef();
    // Adding and dropping a reference reads the count without changing it: one for the fixture and
    // one for the plain surface make 2. Releasing the surface brings it back to the 1 that
    // TearDown expects.
    EXPECT_EQ(device->Release(), 2u);
    plain->Release();
}

// Uses a 4x4 picture whose pixels encode their position, red from x and blue from y, so that each
// result shows which source pixel it came from: (1, 1) is 0x400040 and (2, 2) is 0x800080.
TEST_F(Device, UpdateSurfaceCopiesOneToOneAndStretchRectScales) {
    IDirect3DSurface9* picture = nullptr;
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &picture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(picture->LockRect(&locked, nullptr, 0), D3D_OK);
    // Four pixels of four bytes, with no padding at the end of a row.
    EXPECT_EQ(locked.Pitch, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch)[x] =
                0xFF000000 | (x * 0x40) << 16 | (y * 0x40);
    picture->UnlockRect();

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Right and bottom are exclusive, so this selects the 2x2 pixels from (1, 1) to (2, 2). They
    // land on (10, 20) to (11, 21), and x 12 keeps the black of the clear.
    RECT part{1, 1, 3, 3};
    POINT at{10, 20};
    ASSERT_EQ(device->UpdateSurface(picture, &part, back, &at), D3D_OK);
    // Places the 4x4 picture at (318, 238), where only its upper left 2x2 pixels fit. The last
    // back buffer pixel, (319, 239), therefore gets source pixel (1, 1).
    POINT corner{kWidth - 2, kHeight - 2}; // clipped to the back buffer
    ASSERT_EQ(device->UpdateSurface(picture, nullptr, back, &corner), D3D_OK);
    auto pixels = ReadBackBuffer();
    EXPECT_EQ(Rgb(pixels, 10, 20), 0x400040u);
    EXPECT_EQ(Rgb(pixels, 11, 21), 0x800080u);
    EXPECT_EQ(Rgb(pixels, 12, 20), 0u);
    EXPECT_EQ(Rgb(pixels, kWidth - 1, kHeight - 1), 0x400040u);

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(kWidth / 2, kHeight / 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                    D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* half = nullptr;
    target->GetSurfaceLevel(0, &half);
    // The 2x2 pixels copied above grow to 160x120, 80x60 for each one. Point filtering keeps the
    // colours unmixed, so the first and last pixels equal the first and last source pixels.
    RECT source{10, 20, 12, 22};
    ASSERT_EQ(device->StretchRect(back, &source, half, nullptr, D3DTEXF_POINT), D3D_OK);
    auto scaled = qvtest::ReadSurface(device, half);
    EXPECT_EQ(scaled[0] & 0xFFFFFF, 0x400040u);
    EXPECT_EQ(scaled.back() & 0xFFFFFF, 0x800080u);
    for (IUnknown* object : {static_cast<IUnknown*>(half), static_cast<IUnknown*>(target),
                             static_cast<IUnknown*>(back), static_cast<IUnknown*>(picture)})
        object->Release();
}

// Each face of a cube is written through the cube's LockRect and read back from GL
// through the face's own surface; a partial lock keeps the rest of the level.
TEST_F(Device, CubeFacesWrittenByLockRectReadBackThroughTheirSurfaces) {
    // Edge 4 with 2 levels: each face has a 4x4 and a 2x2 image.
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // Fills a rectangle, or the whole level when rect is null. A partial lock returns a pointer to
    // the rectangle's own corner, so the loops count from 0 in both cases. A failing assertion
    // only leaves the lambda, not the test.
    auto fill = [&](D3DCUBEMAP_FACES face, UINT level, const RECT* rect, std::uint32_t colour) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(face, level, &locked, rect, 0), D3D_OK);
        const UINT side = 4 >> level;
        const LONG width = rect ? rect->right - rect->left : LONG(side),
                   height = rect ? rect->bottom - rect->top : LONG(side);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch)[x] =
                    colour;
        ASSERT_EQ(cube->UnlockRect(face, level), D3D_OK);
    };
    // Returns the level's pixels row by row without padding. On failure the result is empty, so
    // the comparison with the expected pixels fails instead of reading bad memory.
    auto pixels = [&](D3DCUBEMAP_FACES face, UINT level) {
        IDirect3DSurface9* surface = nullptr;
        std::vector<std::uint32_t> out;
        if (FAILED(cube->GetCubeMapSurface(face, level, &surface))) return out;
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    out.push_back(reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) +
                                                                   y * locked.Pitch)[x]);
            surface->UnlockRect();
        }
        surface->Release();
        return out;
    };
    // Every face gets its own colour, from 0xFF010203 for face 0 to 0xFF060C12 for face 5. Reading
    // starts only after all faces are written, so a write that landed on another face would show.
    for (DWORD face = 0; face < 6; ++face)
        fill(D3DCUBEMAP_FACES(face), 0, nullptr, 0xFF000000u | (face + 1) * 0x10203u);
    fill(D3DCUBEMAP_FACE_POSITIVE_Y, 1, nullptr, 0xFF00FF00u);
    // One pixel, x 1 and y 0, of the 2x2 level filled just before. It is the second entry of the
    // expected list, and the other three must stay green.
    const RECT corner{1, 0, 2, 1};
    fill(D3DCUBEMAP_FACE_POSITIVE_Y, 1, &corner, 0xFFFF0000u);
    for (DWORD face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(pixels(D3DCUBEMAP_FACES(face), 0),
                  std::vector<std::uint32_t>(16, 0xFF000000u | (face + 1) * 0x10203u));
    }
    EXPECT_EQ(pixels(D3DCUBEMAP_FACE_POSITIVE_Y, 1),
              (std::vector<std::uint32_t>{0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u}));

    IDirect3DSurface9* surface = nullptr;
    // Faces run from 0 to 5, and the next call's level 2 lies past the two levels created.
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(6), 0, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 2, &surface), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked{};
    // Reaches x 5 on a face 4 pixels wide. The refusal must also leave the level unlocked, or the
    // full lock that follows would fail.
    const RECT outside{3, 3, 5, 4};
    EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, 0), D3DERR_INVALIDCALL)
        << "a face level locks once";
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0), D3D_OK);
    // An unlock without a matching lock is refused, so locks and unlocks have to pair exactly.
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0), D3DERR_INVALIDCALL);

    // A face's surface holds the cube.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_X, 1, &surface), D3D_OK);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 2u);
    // The remaining reference is the surface's, so the cube outlives its last direct reference
    // until that surface is released.
    EXPECT_EQ(cube->Release(), 1u);
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Texture), 1);
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(qvplat::LiveD3DObjects(qvplat::D3DKind::Texture), 0);
}

} // namespace
