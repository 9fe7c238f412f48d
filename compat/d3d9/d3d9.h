// The Direct3D 9 subset the program uses, over OpenGL 3.3: the factory
// (Direct3DCreate9), adapters, the device with its states, textures, surfaces
// and vertex and index buffers, with Direct3D 9's semantics and result codes.
// Rows of every texture, surface and render target run top to bottom; locked
// memory has Direct3D's pixel layouts. Interfaces are plain C++ interfaces
// counted through IUnknown; only the calls below exist.
#pragma once

#include "compat/com/unknown.h"
#include "compat/win32/display.h"
#include "compat/win32/types.h"

// Declares the Direct3D 9 factory, device and resource interfaces with their numeric constants and
// plain structures. Direct3DCreate9 gives an IDirect3D9 that reports adapters and capabilities and
// creates an IDirect3DDevice9; the device creates textures, surfaces and buffers, each of which
// leads back to it through GetDevice. Every enumeration is a DWORD alias with #define values
// rather than a C++ enum, so numbers keep Direct3D 9's values unchanged. In Direct3D 9 drawing
// goes between BeginScene and EndScene, and Present follows; resources give CPU memory only
// between a Lock and its Unlock.
#define D3D_SDK_VERSION 32u
#define D3DADAPTER_DEFAULT 0u

// ---- results ----
#define MAKE_D3DHRESULT(code) (static_cast<HRESULT>(0x88760000u | static_cast<uint32_t>(code)))
// Same facility without the severity bit, so these codes pass SUCCEEDED(): D3DOK_NOAUTOGEN is
// 0x0876086F.
#define MAKE_D3DSTATUS(code) (static_cast<HRESULT>(0x08760000u | static_cast<uint32_t>(code)))
#define D3D_OK S_OK
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
// Its code 380 is 0x17C, giving 0x8876017C, outside the run of codes in the two thousands.
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
// Code 540 gives 0x8876021C; in Direct3D 9 it answers a lock with D3DLOCK_DONOTWAIT while the
// resource is busy, and being a failure code FAILED() is true for it.
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)
#define D3DOK_NOAUTOGEN MAKE_D3DSTATUS(2159)

// ---- enumerations (plain 32-bit values, as Direct3D 9 numbers them) ----
using D3DFORMAT = DWORD;
#define D3DFMT_UNKNOWN 0u
// Channels are named from the most significant bit down, so in little-endian memory an A8R8G8B8
// pixel 0x80FF0000 is stored as the bytes 00 00 FF 80 (blue, green, red, alpha).
#define D3DFMT_R8G8B8 20u
#define D3DFMT_A8R8G8B8 21u
// X bits take space in the pixel but carry nothing, so X8R8G8B8 is still 4 bytes a pixel.
#define D3DFMT_X8R8G8B8 22u
#define D3DFMT_R5G6B5 23u
// 16-bit packing by the same naming: in R5G6B5 red takes bits 15 to 11, green 10 to 5 and blue 4
// to 0, so white is 0xFFFF.
#define D3DFMT_X1R5G5B5 24u
#define D3DFMT_A1R5G5B5 25u
#define D3DFMT_A4R4G4B4 26u
#define D3DFMT_R3G3B2 27u
#define D3DFMT_A8 28u
#define D3DFMT_A8R3G3B2 29u
#define D3DFMT_X4R4G4B4 30u
#define D3DFMT_A2B10G10R10 31u
#define D3DFMT_A8B8G8R8 32u
#define D3DFMT_X8B8G8R8 33u
#define D3DFMT_G16R16 34u
#define D3DFMT_A2R10G10B10 35u
#define D3DFMT_A16B16G16R16 36u
#define D3DFMT_A8P8 40u
#define D3DFMT_P8 41u
#define D3DFMT_L8 50u
#define D3DFMT_A8L8 51u
#define D3DFMT_A4L4 52u
#define D3DFMT_V8U8 60u
#define D3DFMT_L6V5U5 61u
#define D3DFMT_X8L8V8U8 62u
#define D3DFMT_Q8W8V8U8 63u
#define D3DFMT_V16U16 64u
#define D3DFMT_A2W10V10U10 67u
// Depth and stencil formats: the numbers after D and S are depth and stencil bits, so D24S8 is 24
// depth bits and 8 stencil bits in 32.
#define D3DFMT_D16_LOCKABLE 70u
#define D3DFMT_D32 71u
#define D3DFMT_D15S1 73u
#define D3DFMT_D24S8 75u
#define D3DFMT_D24X8 77u
#define D3DFMT_D24X4S4 79u
#define D3DFMT_D16 80u
#define D3DFMT_L16 81u
#define D3DFMT_D32F_LOCKABLE 82u
#define D3DFMT_D24FS8 83u
// These describe buffers rather than pixels: VERTEXDATA is a vertex buffer's Format, and INDEX16
// and INDEX32 name 2-byte and 4-byte indices in CreateIndexBuffer and D3DINDEXBUFFER_DESC.
#define D3DFMT_VERTEXDATA 100u
#define D3DFMT_INDEX16 101u
#define D3DFMT_INDEX32 102u
#define D3DFMT_Q16W16V16U16 110u
// Floating-point formats: each 16F channel is a half float and each 32F channel a full float, so
// A16B16G16R16F is 8 bytes a pixel.
#define D3DFMT_R16F 111u
#define D3DFMT_G16R16F 112u
#define D3DFMT_A16B16G16R16F 113u
#define D3DFMT_R32F 114u
#define D3DFMT_G32R32F 115u
#define D3DFMT_A32B32G32R32F 116u
#define D3DFMT_CxV8U8 117u
// Packs four characters with the first in the lowest byte: D3DMAKEFOURCC('D', 'X', 'T', '1') is
// 0x31545844, far above the numbered formats, so the two ranges cannot collide.
#define D3DMAKEFOURCC(a, b, c, d)                                                                            \
    (static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |            \
     (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))
#define D3DFMT_UYVY D3DMAKEFOURCC('U', 'Y', 'V', 'Y')
#define D3DFMT_R8G8_B8G8 D3DMAKEFOURCC('R', 'G', 'B', 'G')
#define D3DFMT_YUY2 D3DMAKEFOURCC('Y', 'U', 'Y', '2')
#define D3DFMT_G8R8_G8B8 D3DMAKEFOURCC('G', 'R', 'G', 'B')
// Block-compressed formats store 4x4 pixel blocks, 8 bytes a block for DXT1 and 16 for DXT2 to
// DXT5; in Direct3D 9 a locked level's Pitch is one row of blocks, so 64 pixels of DXT1 are 16
// blocks and 128 bytes.
#define D3DFMT_DXT1 D3DMAKEFOURCC('D', 'X', 'T', '1')
#define D3DFMT_DXT2 D3DMAKEFOURCC('D', 'X', 'T', '2')
#define D3DFMT_DXT3 D3DMAKEFOURCC('D', 'X', 'T', '3')
#define D3DFMT_DXT4 D3DMAKEFOURCC('D', 'X', 'T', '4')
#define D3DFMT_DXT5 D3DMAKEFOURCC('D', 'X', 'T', '5')
#define D3DFMT_MULTI2_ARGB8 D3DMAKEFOURCC('M', 'E', 'T', '1')
// The largest value, kept so the set fits 32 bits; it is never a real format.
#define D3DFMT_FORCE_DWORD 0x7FFFFFFFu

using D3DDEVTYPE = DWORD;
// HAL is the hardware device and REF the reference rasterizer, the two types most calls take.
#define D3DDEVTYPE_HAL 1u
#define D3DDEVTYPE_REF 2u
#define D3DDEVTYPE_SW 3u
#define D3DDEVTYPE_NULLREF 4u

using D3DPOOL = DWORD;
// Direct3D 9 rules: DEFAULT resources must be released before Reset, MANAGED ones keep a system
// copy and survive it, SYSTEMMEM lives in CPU memory, and SCRATCH cannot be used by the device.
#define D3DPOOL_DEFAULT 0u
#define D3DPOOL_MANAGED 1u
#define D3DPOOL_SYSTEMMEM 2u
#define D3DPOOL_SCRATCH 3u

using D3DRESOURCETYPE = DWORD;
#define D3DRTYPE_SURFACE 1u
#define D3DRTYPE_VOLUME 2u
#define D3DRTYPE_TEXTURE 3u
#define D3DRTYPE_VOLUMETEXTURE 4u
#define D3DRTYPE_CUBETEXTURE 5u
#define D3DRTYPE_VERTEXBUFFER 6u
#define D3DRTYPE_INDEXBUFFER 7u

using D3DMULTISAMPLE_TYPE = DWORD;
// From 2 up the value equals the sample count; NONMASKABLE 1 instead picks its level through
// MultiSampleQuality.
#define D3DMULTISAMPLE_NONE 0u
#define D3DMULTISAMPLE_NONMASKABLE 1u
#define D3DMULTISAMPLE_2_SAMPLES 2u
#define D3DMULTISAMPLE_4_SAMPLES 4u
#define D3DMULTISAMPLE_16_SAMPLES 16u

using D3DSWAPEFFECT = DWORD;
#define D3DSWAPEFFECT_DISCARD 1u
#define D3DSWAPEFFECT_FLIP 2u
#define D3DSWAPEFFECT_COPY 3u

using D3DBACKBUFFER_TYPE = DWORD;
// The only back-buffer type: GetBackBuffer's type argument takes this value.
#define D3DBACKBUFFER_TYPE_MONO 0u

using D3DRENDERSTATETYPE = DWORD;
// Render state numbers have gaps (7 up to 209 here), so they are Direct3D 9's identifiers and not
// dense indices.
#define D3DRS_ZENABLE 7u
#define D3DRS_FILLMODE 8u
#define D3DRS_SHADEMODE 9u
#define D3DRS_ZWRITEENABLE 14u
#define D3DRS_ALPHATESTENABLE 15u
#define D3DRS_LASTPIXEL 16u
#define D3DRS_SRCBLEND 19u
#define D3DRS_DESTBLEND 20u
#define D3DRS_CULLMODE 22u
#define D3DRS_ZFUNC 23u
#define D3DRS_ALPHAREF 24u
#define D3DRS_ALPHAFUNC 25u
#define D3DRS_DITHERENABLE 26u
#define D3DRS_ALPHABLENDENABLE 27u
#define D3DRS_FOGENABLE 28u
#define D3DRS_SPECULARENABLE 29u
#define D3DRS_FOGCOLOR 34u
#define D3DRS_FOGTABLEMODE 35u
// FOGSTART, FOGEND and FOGDENSITY pass a float's bit pattern in the DWORD value: 1.0f is passed as
// 0x3F800000. POINTSIZE, POINTSIZE_MIN, POINTSIZE_MAX, POINTSCALE_A to C, TWEENFACTOR, DEPTHBIAS
// and SLOPESCALEDEPTHBIAS take floats the same way.
#define D3DRS_FOGSTART 36u
#define D3DRS_FOGEND 37u
#define D3DRS_FOGDENSITY 38u
#define D3DRS_RANGEFOGENABLE 48u
#define D3DRS_STENCILENABLE 52u
#define D3DRS_STENCILFAIL 53u
#define D3DRS_STENCILZFAIL 54u
#define D3DRS_STENCILPASS 55u
#define D3DRS_STENCILFUNC 56u
#define D3DRS_STENCILREF 57u
#define D3DRS_STENCILMASK 58u
#define D3DRS_STENCILWRITEMASK 59u
// A D3DCOLOR that stage arguments read through D3DTA_TFACTOR.
#define D3DRS_TEXTUREFACTOR 60u
// WRAPn is 128 + n for stages 0 to 7, and WRAP8 to WRAP15 go on at 190 + n, so WRAP10 is 200.
#define D3DRS_WRAP0 128u
#define D3DRS_WRAP1 129u
#define D3DRS_WRAP2 130u
#define D3DRS_WRAP3 131u
#define D3DRS_WRAP4 132u
#define D3DRS_WRAP5 133u
#define D3DRS_WRAP6 134u
#define D3DRS_WRAP7 135u
#define D3DRS_CLIPPING 136u
#define D3DRS_LIGHTING 137u
#define D3DRS_AMBIENT 139u
#define D3DRS_FOGVERTEXMODE 140u
#define D3DRS_COLORVERTEX 141u
#define D3DRS_LOCALVIEWER 142u
#define D3DRS_NORMALIZENORMALS 143u
#define D3DRS_DIFFUSEMATERIALSOURCE 145u
#define D3DRS_SPECULARMATERIALSOURCE 146u
#define D3DRS_AMBIENTMATERIALSOURCE 147u
#define D3DRS_EMISSIVEMATERIALSOURCE 148u
#define D3DRS_VERTEXBLEND 151u
// A bit mask: bit i enables user clip plane i, so 0x5 enables planes 0 and 2.
#define D3DRS_CLIPPLANEENABLE 152u
#define D3DRS_POINTSIZE 154u
#define D3DRS_POINTSIZE_MIN 155u
#define D3DRS_POINTSPRITEENABLE 156u
#define D3DRS_POINTSCALEENABLE 157u
#define D3DRS_POINTSCALE_A 158u
#define D3DRS_POINTSCALE_B 159u
#define D3DRS_POINTSCALE_C 160u
#define D3DRS_MULTISAMPLEANTIALIAS 161u
#define D3DRS_MULTISAMPLEMASK 162u
#define D3DRS_PATCHEDGESTYLE 163u
#define D3DRS_DEBUGMONITORTOKEN 165u
#define D3DRS_POINTSIZE_MAX 166u
#define D3DRS_INDEXEDVERTEXBLENDENABLE 167u
// Takes the D3DCOLORWRITEENABLE bits: 0xF writes all four channels and 0 writes none.
// COLORWRITEENABLE1 to 3 (190 to 192) hold the same mask for render targets 1 to 3.
#define D3DRS_COLORWRITEENABLE 168u
#define D3DRS_TWEENFACTOR 170u
#define D3DRS_BLENDOP 171u
#define D3DRS_POSITIONDEGREE 172u
#define D3DRS_NORMALDEGREE 173u
#define D3DRS_SCISSORTESTENABLE 174u
#define D3DRS_SLOPESCALEDEPTHBIAS 175u
#define D3DRS_ANTIALIASEDLINEENABLE 176u
#define D3DRS_MINTESSELLATIONLEVEL 178u
#define D3DRS_MAXTESSELLATIONLEVEL 179u
#define D3DRS_ADAPTIVETESS_X 180u
#define D3DRS_ADAPTIVETESS_Y 181u
#define D3DRS_ADAPTIVETESS_Z 182u
#define D3DRS_ADAPTIVETESS_W 183u
#define D3DRS_ENABLEADAPTIVETESSELLATION 184u
// When TRUE, the CCW_ states apply to counter-clockwise triangles and the plain stencil states to
// clockwise ones.
#define D3DRS_TWOSIDEDSTENCILMODE 185u
#define D3DRS_CCW_STENCILFAIL 186u
#define D3DRS_CCW_STENCILZFAIL 187u
#define D3DRS_CCW_STENCILPASS 188u
#define D3DRS_CCW_STENCILFUNC 189u
#define D3DRS_COLORWRITEENABLE1 190u
#define D3DRS_COLORWRITEENABLE2 191u
#define D3DRS_COLORWRITEENABLE3 192u
// A D3DCOLOR used as the blend factor when a blend state is D3DBLEND_BLENDFACTOR or
// D3DBLEND_INVBLENDFACTOR.
#define D3DRS_BLENDFACTOR 193u
#define D3DRS_SRGBWRITEENABLE 194u
#define D3DRS_DEPTHBIAS 195u
#define D3DRS_WRAP8 198u
#define D3DRS_WRAP9 199u
#define D3DRS_WRAP10 200u
#define D3DRS_WRAP11 201u
#define D3DRS_WRAP12 202u
#define D3DRS_WRAP13 203u
#define D3DRS_WRAP14 204u
#define D3DRS_WRAP15 205u
// When TRUE, alpha blends with SRCBLENDALPHA, DESTBLENDALPHA and BLENDOPALPHA while colour keeps
// SRCBLEND, DESTBLEND and BLENDOP.
#define D3DRS_SEPARATEALPHABLENDENABLE 206u
#define D3DRS_SRCBLENDALPHA 207u
#define D3DRS_DESTBLENDALPHA 208u
#define D3DRS_BLENDOPALPHA 209u

// Values of D3DRS_ZENABLE; USEW selects a w-buffer instead of a z-buffer.
#define D3DZB_FALSE 0u
#define D3DZB_TRUE 1u
#define D3DZB_USEW 2u
#define D3DFILL_POINT 1u
#define D3DFILL_WIREFRAME 2u
#define D3DFILL_SOLID 3u
#define D3DSHADE_FLAT 1u
#define D3DSHADE_GOURAUD 2u
// Values of D3DRS_CULLMODE: CW removes clockwise triangles, CCW counter-clockwise ones, Direct3D
// 9's default.
#define D3DCULL_NONE 1u
#define D3DCULL_CW 2u
#define D3DCULL_CCW 3u
// Values for ZFUNC, ALPHAFUNC, STENCILFUNC and CCW_STENCILFUNC: with ALPHAFUNC GREATER and
// ALPHAREF 0x80, a pixel passes only when its alpha exceeds 128.
#define D3DCMP_NEVER 1u
#define D3DCMP_LESS 2u
#define D3DCMP_EQUAL 3u
#define D3DCMP_LESSEQUAL 4u
#define D3DCMP_GREATER 5u
#define D3DCMP_NOTEQUAL 6u
#define D3DCMP_GREATEREQUAL 7u
#define D3DCMP_ALWAYS 8u
// Values for SRCBLEND, DESTBLEND and their alpha forms; BOTHSRCALPHA and BOTHINVSRCALPHA, given as
// SRCBLEND, set both factors from source alpha at once.
#define D3DBLEND_ZERO 1u
#define D3DBLEND_ONE 2u
#define D3DBLEND_SRCCOLOR 3u
#define D3DBLEND_INVSRCCOLOR 4u
#define D3DBLEND_SRCALPHA 5u
#define D3DBLEND_INVSRCALPHA 6u
#define D3DBLEND_DESTALPHA 7u
#define D3DBLEND_INVDESTALPHA 8u
#define D3DBLEND_DESTCOLOR 9u
#define D3DBLEND_INVDESTCOLOR 10u
#define D3DBLEND_SRCALPHASAT 11u
#define D3DBLEND_BOTHSRCALPHA 12u
#define D3DBLEND_BOTHINVSRCALPHA 13u
#define D3DBLEND_BLENDFACTOR 14u
#define D3DBLEND_INVBLENDFACTOR 15u
#define D3DBLENDOP_ADD 1u
#define D3DBLENDOP_SUBTRACT 2u
#define D3DBLENDOP_REVSUBTRACT 3u
#define D3DBLENDOP_MIN 4u
#define D3DBLENDOP_MAX 5u
#define D3DFOG_NONE 0u
#define D3DFOG_EXP 1u
#define D3DFOG_EXP2 2u
#define D3DFOG_LINEAR 3u
// Values of the four material-source states: MATERIAL takes the D3DMATERIAL9 colour, COLOR1 the
// vertex diffuse and COLOR2 the vertex specular colour.
#define D3DMCS_MATERIAL 0u
#define D3DMCS_COLOR1 1u
#define D3DMCS_COLOR2 2u
// 1 to 3 give the number of blend weights; TWEENING 255 and 0WEIGHTS 256 stand apart from that
// count.
#define D3DVBF_DISABLE 0u
#define D3DVBF_1WEIGHTS 1u
#define D3DVBF_2WEIGHTS 2u
#define D3DVBF_3WEIGHTS 3u
#define D3DVBF_TWEENING 255u
#define D3DVBF_0WEIGHTS 256u
#define D3DSTENCILOP_KEEP 1u
#define D3DSTENCILOP_ZERO 2u
#define D3DSTENCILOP_REPLACE 3u
#define D3DPATCHEDGE_DISCRETE 0u
#define D3DDEGREE_LINEAR 1u
#define D3DDEGREE_CUBIC 3u
#define D3DCOLORWRITEENABLE_RED 1u
#define D3DCOLORWRITEENABLE_GREEN 2u
#define D3DCOLORWRITEENABLE_BLUE 4u
#define D3DCOLORWRITEENABLE_ALPHA 8u

using D3DTEXTURESTAGESTATETYPE = DWORD;
// Stage state numbers, with gaps from 1 to 32.
#define D3DTSS_COLOROP 1u
#define D3DTSS_COLORARG1 2u
#define D3DTSS_COLORARG2 3u
#define D3DTSS_ALPHAOP 4u
#define D3DTSS_ALPHAARG1 5u
#define D3DTSS_ALPHAARG2 6u
// The 2x2 bump-mapping matrix, each element passed as a float's bit pattern.
#define D3DTSS_BUMPENVMAT00 7u
#define D3DTSS_BUMPENVMAT01 8u
#define D3DTSS_BUMPENVMAT10 9u
#define D3DTSS_BUMPENVMAT11 10u
#define D3DTSS_TEXCOORDINDEX 11u
#define D3DTSS_BUMPENVLSCALE 22u
#define D3DTSS_BUMPENVLOFFSET 23u
// D3DTTFF_DISABLE 0 leaves the stage's D3DTS_TEXTUREn matrix unapplied.
#define D3DTSS_TEXTURETRANSFORMFLAGS 24u
#define D3DTSS_COLORARG0 26u
#define D3DTSS_ALPHAARG0 27u
#define D3DTSS_RESULTARG 28u
#define D3DTSS_CONSTANT 32u

// Stage operations numbered n; their D3DTEXOPCAPS bit is 1 << (n - 1), so SUBTRACT 10 maps to
// 0x200.
#define D3DTOP_DISABLE 1u
#define D3DTOP_SELECTARG1 2u
#define D3DTOP_SELECTARG2 3u
#define D3DTOP_MODULATE 4u
#define D3DTOP_MODULATE2X 5u
#define D3DTOP_MODULATE4X 6u
#define D3DTOP_ADD 7u
#define D3DTOP_ADDSIGNED 8u
#define D3DTOP_ADDSIGNED2X 9u
#define D3DTOP_SUBTRACT 10u
#define D3DTOP_ADDSMOOTH 11u
#define D3DTOP_BLENDDIFFUSEALPHA 12u
#define D3DTOP_BLENDTEXTUREALPHA 13u
#define D3DTOP_BLENDFACTORALPHA 14u
#define D3DTOP_BLENDTEXTUREALPHAPM 15u
#define D3DTOP_BLENDCURRENTALPHA 16u
#define D3DTOP_PREMODULATE 17u
#define D3DTOP_MODULATEALPHA_ADDCOLOR 18u
#define D3DTOP_MODULATECOLOR_ADDALPHA 19u
#define D3DTOP_MODULATEINVALPHA_ADDCOLOR 20u
#define D3DTOP_MODULATEINVCOLOR_ADDALPHA 21u
#define D3DTOP_BUMPENVMAP 22u
#define D3DTOP_BUMPENVMAPLUMINANCE 23u
#define D3DTOP_DOTPRODUCT3 24u
#define D3DTOP_MULTIPLYADD 25u
#define D3DTOP_LERP 26u

// An argument is a selector in the low nibble with modifier bits over it: D3DTA_TEXTURE |
// D3DTA_COMPLEMENT is 0x12, masking with 0xF gives 2 for the texture, and 0x10 takes one minus the
// value. ALPHAREPLICATE copies alpha into the colour channels.
#define D3DTA_SELECTMASK 0x0000000Fu
#define D3DTA_DIFFUSE 0x00000000u
#define D3DTA_CURRENT 0x00000001u
#define D3DTA_TEXTURE 0x00000002u
#define D3DTA_TFACTOR 0x00000003u
#define D3DTA_SPECULAR 0x00000004u
#define D3DTA_TEMP 0x00000005u
#define D3DTA_CONSTANT 0x00000006u
#define D3DTA_COMPLEMENT 0x00000010u
#define D3DTA_ALPHAREPLICATE 0x00000020u
#define D3DTTFF_DISABLE 0u

using D3DSAMPLERSTATETYPE = DWORD;
#define D3DSAMP_ADDRESSU 1u
#define D3DSAMP_ADDRESSV 2u
#define D3DSAMP_ADDRESSW 3u
#define D3DSAMP_BORDERCOLOR 4u
#define D3DSAMP_MAGFILTER 5u
#define D3DSAMP_MINFILTER 6u
#define D3DSAMP_MIPFILTER 7u
// MIPMAPLODBIAS is a float's bit pattern; MAXMIPLEVEL is the index of the largest level sampled, 0
// being the full-size one.
#define D3DSAMP_MIPMAPLODBIAS 8u
#define D3DSAMP_MAXMIPLEVEL 9u
#define D3DSAMP_MAXANISOTROPY 10u
#define D3DSAMP_SRGBTEXTURE 11u
#define D3DSAMP_ELEMENTINDEX 12u
#define D3DSAMP_DMAPOFFSET 13u
// Sampler numbers above the 16 pixel samplers: 256 is the displacement-map sampler and 257 to 260
// are vertex samplers 0 to 3.
#define D3DDMAPSAMPLER 256u
#define D3DVERTEXTEXTURESAMPLER0 257u
#define D3DVERTEXTEXTURESAMPLER3 260u

#define D3DTADDRESS_WRAP 1u
#define D3DTADDRESS_MIRROR 2u
#define D3DTADDRESS_CLAMP 3u
#define D3DTADDRESS_BORDER 4u
#define D3DTADDRESS_MIRRORONCE 5u
// NONE given as MIPFILTER turns mipmapping off.
#define D3DTEXF_NONE 0u
#define D3DTEXF_POINT 1u
#define D3DTEXF_LINEAR 2u
#define D3DTEXF_ANISOTROPIC 3u

using D3DTRANSFORMSTATETYPE = DWORD;
// Texture transforms: stage n uses 16 + n, so TEXTURE7 is 23.
#define D3DTS_VIEW 2u
#define D3DTS_PROJECTION 3u
#define D3DTS_TEXTURE0 16u
#define D3DTS_TEXTURE7 23u
// World matrix i is 256 + i, so WORLD is 256 and WORLD3 is 259.
#define D3DTS_WORLDMATRIX(index) (static_cast<D3DTRANSFORMSTATETYPE>((index) + 256u))
#define D3DTS_WORLD D3DTS_WORLDMATRIX(0)
#define D3DTS_WORLD1 D3DTS_WORLDMATRIX(1)
#define D3DTS_WORLD2 D3DTS_WORLDMATRIX(2)
#define D3DTS_WORLD3 D3DTS_WORLDMATRIX(3)

using D3DLIGHTTYPE = DWORD;
#define D3DLIGHT_POINT 1u
#define D3DLIGHT_SPOT 2u
#define D3DLIGHT_DIRECTIONAL 3u

using D3DPRIMITIVETYPE = DWORD;
// Draw calls count primitives, not vertices: n primitives need n points, 2n vertices as a line
// list, n + 1 as a strip, 3n as a triangle list and n + 2 as a triangle strip or fan; 10 strip
// triangles use 12 vertices.
#define D3DPT_POINTLIST 1u
#define D3DPT_LINELIST 2u
#define D3DPT_LINESTRIP 3u
#define D3DPT_TRIANGLELIST 4u
#define D3DPT_TRIANGLESTRIP 5u
#define D3DPT_TRIANGLEFAN 6u

// ---- flags ----
#define D3DCREATE_FPU_PRESERVE 0x00000002u
#define D3DCREATE_MULTITHREADED 0x00000004u
#define D3DCREATE_PUREDEVICE 0x00000010u
// Direct3D 9 takes exactly one of these three vertex-processing flags in CreateDevice.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x00000001u
#define D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL 0x00000002u
// ONE to FOUR are one bit each for presenting on every nth vertical retrace; DEFAULT 0 means one,
// and IMMEDIATE, the top bit, does not wait for the retrace.
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000u
#define D3DPRESENT_INTERVAL_ONE 0x00000001u
#define D3DPRESENT_INTERVAL_TWO 0x00000002u
#define D3DPRESENT_INTERVAL_THREE 0x00000004u
#define D3DPRESENT_INTERVAL_FOUR 0x00000008u
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000u

#define D3DUSAGE_RENDERTARGET 0x00000001u
#define D3DUSAGE_DEPTHSTENCIL 0x00000002u
#define D3DUSAGE_WRITEONLY 0x00000008u
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010u
#define D3DUSAGE_DONOTCLIP 0x00000020u
#define D3DUSAGE_POINTS 0x00000040u
// DYNAMIC resources are meant to be locked often, together with D3DLOCK_DISCARD and
// D3DLOCK_NOOVERWRITE.
#define D3DUSAGE_DYNAMIC 0x00000200u
// When a format cannot generate its own mipmaps, Direct3D 9 answers with the success code
// D3DOK_NOAUTOGEN.
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400u
// The QUERY_ bits go only in CheckDeviceFormat's usage argument, never in a creation call.
#define D3DUSAGE_QUERY_LEGACYBUMPMAP 0x00008000u
#define D3DUSAGE_QUERY_SRGBREAD 0x00010000u
#define D3DUSAGE_QUERY_FILTER 0x00020000u
#define D3DUSAGE_QUERY_SRGBWRITE 0x00040000u
#define D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING 0x00080000u
#define D3DUSAGE_QUERY_VERTEXTEXTURE 0x00100000u
#define D3DUSAGE_QUERY_WRAPANDMIP 0x00200000u

#define D3DLOCK_READONLY 0x00000010u
#define D3DLOCK_NOSYSLOCK 0x00000800u
#define D3DLOCK_NOOVERWRITE 0x00001000u
// DISCARD gives fresh memory and drops the old contents; NOOVERWRITE promises to leave data
// untouched that queued draws still read, so the lock need not wait.
#define D3DLOCK_DISCARD 0x00002000u
#define D3DLOCK_DONOTWAIT 0x00004000u
#define D3DLOCK_NO_DIRTY_UPDATE 0x00008000u

// Clear's flags: any combination of target, depth and stencil.
#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u

// FVF bits set the vertex layout in a fixed order: position, blend weights, normal, point size,
// diffuse, specular, texture coordinates. XYZ | DIFFUSE | TEX1 is 0x142: 12 bytes of position, 4
// of colour and 8 of two coordinates, a 24-byte stride.
#define D3DFVF_XYZ 0x002u
// Pre-transformed vertices: x, y, z and rhw, 16 bytes, already in screen space, so transforms and
// lighting are skipped.
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_NORMAL 0x010u
#define D3DFVF_PSIZE 0x020u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_SPECULAR 0x080u
#define D3DFVF_TEX1 0x100u
// The mask keeps bit 0x4000, so XYZW (0x4002) stays apart from XYZ (0x002) once masked.
#define D3DFVF_POSITION_MASK 0x400Eu
// These are 4 + 2n for n weights, so (masked value - 4) / 2 gives the count: XYZB3 is 0x00A, three
// floats after x, y, z.
#define D3DFVF_XYZB1 0x006u
#define D3DFVF_XYZB2 0x008u
#define D3DFVF_XYZB3 0x00Au
#define D3DFVF_XYZB4 0x00Cu
#define D3DFVF_XYZB5 0x00Eu
#define D3DFVF_XYZW 0x4002u
// (fvf & TEXCOUNT_MASK) >> TEXCOUNT_SHIFT gives the number of coordinate sets: TEX2 is 0x200, two
// sets.
#define D3DFVF_TEXCOUNT_MASK 0xF00u
#define D3DFVF_TEXCOUNT_SHIFT 8u
#define D3DFVF_TEX0 0x000u
#define D3DFVF_TEX2 0x200u
#define D3DFVF_TEX3 0x300u
#define D3DFVF_TEX4 0x400u
#define D3DFVF_TEX5 0x500u
#define D3DFVF_TEX6 0x600u
#define D3DFVF_TEX7 0x700u
#define D3DFVF_TEX8 0x800u
// The last blend weight holds matrix indices as four bytes or as a D3DCOLOR instead of a float.
#define D3DFVF_LASTBETA_UBYTE4 0x1000u
#define D3DFVF_LASTBETA_D3DCOLOR 0x8000u
// Two-bit size codes, one per coordinate set at bit 16 + 2 * index. Two coordinates is code 0, so
// TEXCOORDSIZE2 gives 0 for any index; TEXCOORDSIZE3(1) is 1 << 18 = 0x40000 and TEXCOORDSIZE1(0)
// is 0x30000.
#define D3DFVF_TEXTUREFORMAT1 3u
#define D3DFVF_TEXTUREFORMAT2 0u
#define D3DFVF_TEXTUREFORMAT3 1u
#define D3DFVF_TEXTUREFORMAT4 2u
#define D3DFVF_TEXCOORDSIZE1(index) (D3DFVF_TEXTUREFORMAT1 << ((index) * 2u + 16u))
#define D3DFVF_TEXCOORDSIZE2(index) (D3DFVF_TEXTUREFORMAT2)
#define D3DFVF_TEXCOORDSIZE3(index) (D3DFVF_TEXTUREFORMAT3 << ((index) * 2u + 16u))
#define D3DFVF_TEXCOORDSIZE4(index) (D3DFVF_TEXTUREFORMAT4 << ((index) * 2u + 16u))

// ---- capabilities ----
#define D3DCAPS2_FULLSCREENGAMMA 0x00020000u
#define D3DCAPS2_DYNAMICTEXTURES 0x20000000u
#define D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD 0x00000020u

#define D3DDEVCAPS_EXECUTESYSTEMMEMORY 0x00000010u
#define D3DDEVCAPS_EXECUTEVIDEOMEMORY 0x00000020u
#define D3DDEVCAPS_TLVERTEXSYSTEMMEMORY 0x00000040u
#define D3DDEVCAPS_TLVERTEXVIDEOMEMORY 0x00000080u
#define D3DDEVCAPS_TEXTURESYSTEMMEMORY 0x00000100u
#define D3DDEVCAPS_TEXTUREVIDEOMEMORY 0x00000200u
#define D3DDEVCAPS_DRAWPRIMTLVERTEX 0x00000400u
#define D3DDEVCAPS_CANRENDERAFTERFLIP 0x00000800u
#define D3DDEVCAPS_DRAWPRIMITIVES2 0x00002000u
#define D3DDEVCAPS_DRAWPRIMITIVES2EX 0x00008000u
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
#define D3DDEVCAPS_HWRASTERIZATION 0x00080000u

#define D3DPMISCCAPS_MASKZ 0x00000002u
#define D3DPMISCCAPS_CULLNONE 0x00000010u
#define D3DPMISCCAPS_CULLCW 0x00000020u
#define D3DPMISCCAPS_CULLCCW 0x00000040u
#define D3DPMISCCAPS_COLORWRITEENABLE 0x00000080u
#define D3DPMISCCAPS_BLENDOP 0x00000800u

#define D3DPRASTERCAPS_DITHER 0x00000001u
#define D3DPRASTERCAPS_ZTEST 0x00000010u
#define D3DPRASTERCAPS_FOGVERTEX 0x00000080u
#define D3DPRASTERCAPS_FOGTABLE 0x00000100u
#define D3DPRASTERCAPS_MIPMAPLODBIAS 0x00002000u
#define D3DPRASTERCAPS_FOGRANGE 0x00010000u
#define D3DPRASTERCAPS_WFOG 0x00100000u
#define D3DPRASTERCAPS_ZFOG 0x00200000u
#define D3DPRASTERCAPS_SCISSORTEST 0x01000000u

// Compare caps are 1 << (function - 1): D3DCMP_ALWAYS 8 maps to 0x80; ZCmpCaps and AlphaCmpCaps
// hold these bits.
#define D3DPCMPCAPS_NEVER 0x00000001u
#define D3DPCMPCAPS_LESS 0x00000002u
#define D3DPCMPCAPS_EQUAL 0x00000004u
#define D3DPCMPCAPS_LESSEQUAL 0x00000008u
#define D3DPCMPCAPS_GREATER 0x00000010u
#define D3DPCMPCAPS_NOTEQUAL 0x00000020u
#define D3DPCMPCAPS_GREATEREQUAL 0x00000040u
#define D3DPCMPCAPS_ALWAYS 0x00000080u

// Blend caps are 1 << (factor - 1): D3DBLEND_SRCALPHASAT 11 maps to 0x400; SrcBlendCaps and
// DestBlendCaps hold them.
#define D3DPBLENDCAPS_ZERO 0x00000001u
#define D3DPBLENDCAPS_ONE 0x00000002u
#define D3DPBLENDCAPS_SRCCOLOR 0x00000004u
#define D3DPBLENDCAPS_INVSRCCOLOR 0x00000008u
#define D3DPBLENDCAPS_SRCALPHA 0x00000010u
#define D3DPBLENDCAPS_INVSRCALPHA 0x00000020u
#define D3DPBLENDCAPS_DESTALPHA 0x00000040u
#define D3DPBLENDCAPS_INVDESTALPHA 0x00000080u
#define D3DPBLENDCAPS_DESTCOLOR 0x00000100u
#define D3DPBLENDCAPS_INVDESTCOLOR 0x00000200u
#define D3DPBLENDCAPS_SRCALPHASAT 0x00000400u

#define D3DPSHADECAPS_COLORGOURAUDRGB 0x00000008u
#define D3DPSHADECAPS_SPECULARGOURAUDRGB 0x00000200u
#define D3DPSHADECAPS_ALPHAGOURAUDBLEND 0x00004000u
#define D3DPSHADECAPS_FOGGOURAUD 0x00080000u

// In Direct3D 9, POW2 together with NONPOW2CONDITIONAL allows sizes that are not powers of two
// under restrictions, while POW2 alone requires powers of two.
#define D3DPTEXTURECAPS_PERSPECTIVE 0x00000001u
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_ALPHA 0x00000004u
#define D3DPTEXTURECAPS_SQUAREONLY 0x00000020u
#define D3DPTEXTURECAPS_NONPOW2CONDITIONAL 0x00000100u
#define D3DPTEXTURECAPS_PROJECTED 0x00000400u
#define D3DPTEXTURECAPS_MIPMAP 0x00004000u

// Minification bits sit at 8 and 9, mip at 16 and 17, magnification at 24 and 25.
#define D3DPTFILTERCAPS_MINFPOINT 0x00000100u
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200u
#define D3DPTFILTERCAPS_MIPFPOINT 0x00010000u
#define D3DPTFILTERCAPS_MIPFLINEAR 0x00020000u
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000u
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000u

// WRAP to BORDER are 1 << (mode - 1), but MIRRORONCE 5 is 0x20, since 0x10 is INDEPENDENTUV.
#define D3DPTADDRESSCAPS_WRAP 0x00000001u
#define D3DPTADDRESSCAPS_MIRROR 0x00000002u
#define D3DPTADDRESSCAPS_CLAMP 0x00000004u
#define D3DPTADDRESSCAPS_BORDER 0x00000008u
#define D3DPTADDRESSCAPS_INDEPENDENTUV 0x00000010u
#define D3DPTADDRESSCAPS_MIRRORONCE 0x00000020u

#define D3DLINECAPS_TEXTURE 0x00000001u
#define D3DLINECAPS_ZTEST 0x00000002u
#define D3DLINECAPS_BLEND 0x00000004u
#define D3DLINECAPS_ALPHACMP 0x00000008u
#define D3DLINECAPS_FOG 0x00000010u

// The first three follow the stencil operation values, 1 << (op - 1): REPLACE 3 maps to 0x4.
#define D3DSTENCILCAPS_KEEP 0x00000001u
#define D3DSTENCILCAPS_ZERO 0x00000002u
#define D3DSTENCILCAPS_REPLACE 0x00000004u
#define D3DSTENCILCAPS_INCRSAT 0x00000008u
#define D3DSTENCILCAPS_DECRSAT 0x00000010u
#define D3DSTENCILCAPS_INVERT 0x00000020u
#define D3DSTENCILCAPS_INCR 0x00000040u
#define D3DSTENCILCAPS_DECR 0x00000080u

#define D3DTEXOPCAPS_DISABLE 0x00000001u
#define D3DTEXOPCAPS_SELECTARG1 0x00000002u
#define D3DTEXOPCAPS_SELECTARG2 0x00000004u
#define D3DTEXOPCAPS_MODULATE 0x00000008u
#define D3DTEXOPCAPS_MODULATE2X 0x00000010u
#define D3DTEXOPCAPS_MODULATE4X 0x00000020u
#define D3DTEXOPCAPS_ADD 0x00000040u
#define D3DTEXOPCAPS_ADDSIGNED 0x00000080u
#define D3DTEXOPCAPS_SUBTRACT 0x00000200u
#define D3DTEXOPCAPS_BLENDDIFFUSEALPHA 0x00000800u
#define D3DTEXOPCAPS_BLENDTEXTUREALPHA 0x00001000u
#define D3DTEXOPCAPS_BLENDFACTORALPHA 0x00002000u
#define D3DTEXOPCAPS_BLENDCURRENTALPHA 0x00008000u

// The low 16 bits of FVFCaps give the largest number of texture coordinate sets.
#define D3DFVFCAPS_TEXCOORDCOUNTMASK 0x0000FFFFu
#define D3DVTXPCAPS_MATERIALSOURCE7 0x00000002u
#define D3DVTXPCAPS_DIRECTIONALLIGHTS 0x00000008u
#define D3DVTXPCAPS_POSITIONALLIGHTS 0x00000010u
#define D3DVTXPCAPS_LOCALVIEWER 0x00000020u

// ---- structures ----
using D3DCOLOR = DWORD;
// Each argument is masked to 8 bits before shifting: D3DCOLOR_ARGB(0x80, 0x12, 0x34, 0x56) is
// 0x80123456, and 0x1FF given as red becomes 0xFF.
#define D3DCOLOR_ARGB(a, r, g, b)                                                                             \
    (static_cast<D3DCOLOR>((((a) & 0xFFu) << 24) | (((r) & 0xFFu) << 16) | (((g) & 0xFFu) << 8) | ((b) & 0xFFu)))
// Alpha 0xFF, fully opaque.
#define D3DCOLOR_XRGB(r, g, b) D3DCOLOR_ARGB(0xFFu, r, g, b)

struct D3DVECTOR {
    float x, y, z;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};

struct D3DRECT {
    LONG x1, y1, x2, y2;
};

// _RC and m[R-1][C-1] name the same float, row by row, so _41 is m[3][0]; Direct3D multiplies row
// vectors on the left, which puts translation in _41 to _43.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

// A pixel rectangle of the render target and the depth range it maps to, MinZ and MaxZ within 0 to
// 1.
struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};

// Position applies to point and spot lights and Direction to spot and directional ones. Light
// falls off as 1 / (Attenuation0 + Attenuation1 * d + Attenuation2 * d * d) up to Range; Theta and
// Phi are the inner and outer spot cone angles in radians, with Falloff shaping the change between
// them.
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

// Power is the specular exponent: larger values give smaller highlights.
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    // MultiSampleQuality must be below the level count that CheckDeviceMultiSampleType reports for
    // this type.
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    // In Direct3D 9, FullScreen_RefreshRateInHz must be 0 when Windowed is TRUE.
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

#define MAX_DEVICE_IDENTIFIER_STRING 512

// Fixed-size character arrays; DriverVersion packs four 16-bit parts into 64 bits.
struct D3DADAPTER_IDENTIFIER9 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    LONGLONG DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

// Pixel (x, y) of a locked area starts at pBits + y * Pitch + x * bytes a pixel; Pitch may be
// larger than that width, so a 100-pixel X8R8G8B8 row uses 400 bytes of a possibly longer step.
struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

// Size is in bytes; FVF is the layout given to CreateVertexBuffer.
struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

struct D3DVSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};

// The device's capability report, filled by either GetDeviceCaps; the bit fields hold the D3D*CAPS
// values above.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

// ---- interface identifiers ----
// {81BDCBCA-64D4-426D-AE8D-AD0147F4275C}
inline constexpr IID IID_IDirect3D9 = {0x81BDCBCA, 0x64D4, 0x426D, {0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C}};
// {D0223B96-BF7A-43FD-92BD-A43B0D82B9EB}
inline constexpr IID IID_IDirect3DDevice9 = {0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
// {05EEC05D-8F7D-4362-B999-D1BAF357C704}
inline constexpr IID IID_IDirect3DResource9 = {0x05EEC05D, 0x8F7D, 0x4362, {0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04}};
// {580CA87E-1D3C-4D54-991D-B7D3E3C298CE}
inline constexpr IID IID_IDirect3DBaseTexture9 = {0x580CA87E, 0x1D3C, 0x4D54, {0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2, 0x98, 0xCE}};
// {85C31227-3DE5-4F00-9B3A-F11AC38C18B5}
inline constexpr IID IID_IDirect3DTexture9 = {0x85C31227, 0x3DE5, 0x4F00, {0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18, 0xB5}};
// {0CFBAF3A-9FF6-429A-99B3-A2796AF8B89B}
inline constexpr IID IID_IDirect3DSurface9 = {0x0CFBAF3A, 0x9FF6, 0x429A, {0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B}};
// {B64BB1B5-FD70-4DF6-BF91-19D0A12455E3}
inline constexpr IID IID_IDirect3DVertexBuffer9 = {0xB64BB1B5, 0xFD70, 0x4DF6, {0xBF, 0x91, 0x19, 0xD0, 0xA1, 0x24, 0x55, 0xE3}};
// {7C9DD65E-D3F7-4529-ACEE-785830ACDE35}
inline constexpr IID IID_IDirect3DIndexBuffer9 = {0x7C9DD65E, 0xD3F7, 0x4529, {0xAC, 0xEE, 0x78, 0x58, 0x30, 0xAC, 0xDE, 0x35}};

// ---- interfaces ----
struct IDirect3DDevice9;

// Following COM practice, GetDevice returns the device with a reference added that the caller
// releases. GetType gives the D3DRTYPE value.
struct IDirect3DResource9 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;

protected:
    // Protected destructor: a holder of only an interface pointer cannot delete the object, and
    // lifetime ends through Release; each interface below has the same.
    ~IDirect3DResource9() = default;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) = 0;
    // rect null: the whole surface. Flags: 0, D3DLOCK_DISCARD, D3DLOCK_READONLY.
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    // Ends the lock taken by LockRect; pBits from it must not be used afterwards.
    virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;

protected:
    ~IDirect3DSurface9() = default;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD STDMETHODCALLTYPE GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture9() = default;
};

// Level 0 is full size and each level halves both sides down to 1: 256x64 gives 32x8 at level 3
// and 2x1 at level 7.
struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface comes back with a reference added that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // size 0: from offset to the end.
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    // Offset and size are in bytes, not indices: 16-bit index 10 starts at offset 20.
    virtual HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

struct IDirect3D9;

struct IDirect3DDevice9 : IUnknown {
    // In Direct3D 9, D3DERR_DEVICELOST means waiting until the device can be restored, and
    // D3DERR_DEVICENOTRESET means Reset may now be called.
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** direct3d) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
    // Every D3DPOOL_DEFAULT resource must be released before this call in Direct3D 9.
    virtual HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    // Null rectangles mean the whole back buffer, and a null window the device window.
    virtual HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                              const void* dirtyRegion) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                                    IDirect3DSurface9** surface) = 0;
    virtual void STDMETHODCALLTYPE SetDialogBoxMode(BOOL enable) = 0;

    // Levels 0 asks for the full chain down to 1x1: 256x64 gives 9 levels, one more than log2 of
    // the larger side.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                                    D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                                    HANDLE* sharedHandle) = 0;
    // Length is in bytes; fvf gives the layout reported by GetDesc.
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                         IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    // Format is D3DFMT_INDEX16 or D3DFMT_INDEX32, which sets 2 or 4 bytes an index.
    virtual HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                        IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                                D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                                                BOOL discard, IDirect3DSurface9** surface,
                                                                HANDLE* sharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                                  D3DPOOL pool, IDirect3DSurface9** surface,
                                                                  HANDLE* sharedHandle) = 0;
    // Copies a system-memory surface into a default-pool one; a null sourceRect means the whole
    // source and a null destPoint means (0, 0).
    virtual HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                                                    IDirect3DSurface9* destination, const POINT* destPoint) = 0;
    // Copies a render target into a system-memory surface of the same size and format, so the CPU
    // can lock and read it.
    virtual HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                                          IDirect3DSurface9* destination) = 0;

    // Index 0 is the main target; in Direct3D 9, setting it resets the viewport to the whole new
    // target.
    virtual HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    // Draw calls go between BeginScene and EndScene, and a scene cannot be begun twice without
    // EndScene.
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    // count 0 with rects null clears the whole viewport; z is the depth written, 0 to 1, and
    // stencil the stencil value.
    virtual HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                            DWORD stencil) = 0;

    virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, BOOL* enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // The texture comes back with a reference added, or null when the stage has none.
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                           DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                           DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL software) = 0;
    virtual BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFVF(DWORD* fvf) = 0;
    // Vertex i is read at offset + i * stride bytes into the buffer.
    virtual HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                                      UINT stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                                      UINT* stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // Each index is added to baseVertexIndex to find its vertex; minVertexIndex and numVertices
    // bound the vertices used, and startIndex counts indices, not bytes.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                                           UINT minVertexIndex, UINT numVertices, UINT startIndex,
                                                           UINT primitiveCount) = 0;
    // Vertex i is read from vertexData + i * vertexStride, with the layout set by SetFVF;
    // primitiveCount counts as in DrawPrimitive.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                                      const void* vertexData, UINT vertexStride) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

struct IDirect3D9 : IUnknown {
    virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags,
                                                           D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                                       D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                      D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    // usage may hold the D3DUSAGE_QUERY_ bits; in Direct3D 9 an unsupported combination gives
    // D3DERR_NOTAVAILABLE.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                        DWORD usage, D3DRESOURCETYPE resourceType,
                                                        D3DFORMAT checkFormat) = 0;
    // qualityLevels receives the number of levels, so valid MultiSampleQuality values run from 0
    // to that number minus 1.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                                                 D3DFORMAT surfaceFormat, BOOL windowed,
                                                                 D3DMULTISAMPLE_TYPE multiSample,
                                                                 DWORD* qualityLevels) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                             D3DFORMAT renderTargetFormat,
                                                             D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) = 0;
    // behaviorFlags take the D3DCREATE_ bits; parameters describe the back buffer, window and
    // depth buffer the device starts with.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                                   DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                                   IDirect3DDevice9** device) = 0;

protected:
    ~IDirect3D9() = default;
};

using LPDIRECT3D9 = IDirect3D9*;
using LPDIRECT3DDEVICE9 = IDirect3DDevice9*;
using LPDIRECT3DTEXTURE9 = IDirect3DTexture9*;
using LPDIRECT3DSURFACE9 = IDirect3DSurface9*;
using LPDIRECT3DVERTEXBUFFER9 = IDirect3DVertexBuffer9*;
using LPDIRECT3DINDEXBUFFER9 = IDirect3DIndexBuffer9*;

// The factory: a new IDirect3D9 for SDK version 32, else null.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
