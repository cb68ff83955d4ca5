// D3DX effects over GL 3.3: effect files in the port's own format (docs/effect-format.md),
// parameters by handle or name, techniques and passes with their state blocks.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9buffer.h"
#include "platform/d3dx9/d3dx9image.h"
#include "platform/d3dx9/d3dx9math.h"

// A handle names one parameter, technique or annotation of one effect. Setters take a
// handle or a name; a null handle or an unknown name is D3DERR_INVALIDCALL.
struct D3DXHandleEntry;
typedef const D3DXHandleEntry* D3DXHANDLE;

#define D3DXSHADER_OPTIMIZATION_LEVEL3 0x8000
#define D3DXFX_NOT_CLONEABLE 0x0800
#define D3DXFX_DONOTSAVESTATE 0x1

enum D3DXPARAMETER_CLASS : DWORD {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_OBJECT = 4,
};

enum D3DXPARAMETER_TYPE : DWORD {
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLERCUBE = 14,
};

struct D3DXPARAMETER_DESC {
    LPCSTR Name;
    LPCSTR Semantic;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Annotations;
    UINT StructMembers;
    DWORD Flags;
    UINT Bytes;
};

struct D3DXEFFECT_DESC {
    LPCSTR Creator;
    UINT Parameters;
    UINT Techniques;
    UINT Functions;
};

struct D3DXMACRO;
class ID3DXInclude;
class ID3DXEffectPool;


namespace qvfx {
struct EffectState;
}

class ID3DXEffect {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT GetDevice(IDirect3DDevice9** device);
    HRESULT GetDesc(D3DXEFFECT_DESC* desc);

    D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index);
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name);
    HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc);
    D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name);
    HRESULT GetString(D3DXHANDLE object, LPCSTR* text);
    D3DXHANDLE GetTechnique(UINT index);
    D3DXHANDLE GetTechniqueByName(LPCSTR name);
    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next);
    HRESULT SetTechnique(D3DXHANDLE technique);
    HRESULT SetTechnique(LPCSTR name) { return SetTechnique(GetTechniqueByName(name)); }
    D3DXHANDLE GetCurrentTechnique();

    // Setters write the effect's store: consecutive values up to the parameter's size,
    // the rest untouched. Values reach GL at BeginPass and CommitChanges.
    HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes);
    HRESULT SetBool(D3DXHANDLE parameter, BOOL value);
    HRESULT SetBoolArray(D3DXHANDLE parameter, const BOOL* values, UINT count);
    HRESULT SetInt(D3DXHANDLE parameter, INT value);
    HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value);
    HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count);
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector);
    HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* vectors, UINT count);
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix);
    HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count);
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture);

    HRESULT SetValue(LPCSTR name, const void* data, UINT bytes) { return SetValue(ByName(name), data, bytes); }
    HRESULT SetBool(LPCSTR name, BOOL value) { return SetBool(ByName(name), value); }
    HRESULT SetBoolArray(LPCSTR name, const BOOL* values, UINT count) {
        return SetBoolArray(ByName(name), values, count);
    }
    HRESULT SetInt(LPCSTR name, INT value) { return SetInt(ByName(name), value); }
    HRESULT SetFloat(LPCSTR name, FLOAT value) { return SetFloat(ByName(name), value); }
    HRESULT SetFloatArray(LPCSTR name, const FLOAT* values, UINT count) {
        return SetFloatArray(ByName(name), values, count);
    }
    HRESULT SetVector(LPCSTR name, const D3DXVECTOR4* vector) { return SetVector(ByName(name), vector); }
    HRESULT SetVectorArray(LPCSTR name, const D3DXVECTOR4* vectors, UINT count) {
        return SetVectorArray(ByName(name), vectors, count);
    }
    HRESULT SetMatrix(LPCSTR name, const D3DXMATRIX* matrix) { return SetMatrix(ByName(name), matrix); }
    HRESULT SetMatrixArray(LPCSTR name, const D3DXMATRIX* matrices, UINT count) {
        return SetMatrixArray(ByName(name), matrices, count);
    }
    HRESULT SetTexture(LPCSTR name, IDirect3DBaseTexture9* texture) { return SetTexture(ByName(name), texture); }

    HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes);
    HRESULT GetBool(D3DXHANDLE parameter, BOOL* value);
    HRESULT GetInt(D3DXHANDLE parameter, INT* value);
    HRESULT GetFloat(D3DXHANDLE parameter, FLOAT* value);
    HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector);
    // Each element as four floats, missing components 0 (a float2 gives x, y, 0, 0).
    HRESULT GetVectorArray(D3DXHANDLE parameter, D3DXVECTOR4* vectors, UINT count);
    HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix);
    HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture);
    HRESULT GetFloat(LPCSTR name, FLOAT* value) { return GetFloat(ByName(name), value); }
    HRESULT GetVectorArray(LPCSTR name, D3DXVECTOR4* vectors, UINT count) {
        return GetVectorArray(ByName(name), vectors, count);
    }

    // Begin records the device states the technique's passes assign (flags 0), End puts
    // them back. Code-set states after BeginPass hold until End.
    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT BeginPass(UINT pass);
    HRESULT CommitChanges();
    HRESULT EndPass();
    HRESULT End();
    HRESULT OnLostDevice() { return D3D_OK; }
    HRESULT OnResetDevice() { return D3D_OK; }

    explicit ID3DXEffect(std::unique_ptr<qvfx::EffectState> state);
    ID3DXEffect(const ID3DXEffect&) = delete;
    ID3DXEffect& operator=(const ID3DXEffect&) = delete;

private:
    ~ID3DXEffect();
    D3DXHANDLE ByName(LPCSTR name) { return GetParameterByName(nullptr, name); }
    std::unique_ptr<qvfx::EffectState> state_;
    ULONG refs_ = 1;
};
typedef ID3DXEffect* LPD3DXEFFECT;

// Reads, compiles and links an effect file (no pool, no macros, no include handler: the
// file's include line is read beside it). Parse and link failures give D3DXERR_INVALIDDATA
// with "<file>(<line>): …" and the GL log in `errors`; a missing file D3DERR_NOTFOUND.
HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                  ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool,
                                  ID3DXEffect** effect, ID3DXBuffer** errors);

namespace qvplat {

int LiveEffects();

namespace test {
// One draw made inside an effect pass: the technique and the values committed then.
struct EffectDraw {
    std::string effect; // the file name as loaded
    std::string technique;
    UINT pass = 0;
    std::map<std::string, std::vector<float>> values;
    std::map<std::string, const IDirect3DBaseTexture9*> textures;
};
void RecordEffectDraws(bool on);
const std::vector<EffectDraw>& EffectDraws();
} // namespace test

} // namespace qvplat
