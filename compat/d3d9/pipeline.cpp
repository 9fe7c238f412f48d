/*
 * Maps Direct3D 9 fixed-function draws onto an OpenGL 3.3 core pipeline. convertVertices first
 * rewrites caller vertices into InnerVertex records, blending positions and normals on the CPU
 * when vertex blending is on. Pipeline::prepare then packs the relevant render, stage-0 and
 * sampler-0 state into a 64-bit key and compiles one GLSL program per key by prefixing #defines to
 * two shared shader bodies. It then issues blend, depth, cull, mask and viewport state through
 * cache_, which holds the last value set, and uploads uniforms. draw streams vertices and indices
 * into buffers the Pipeline owns, while drawStored draws from buffers the caller already filled;
 * both need prepare to run before bindAttributes and the GL draw call.
 */
#include "compat/d3d9/pipeline.h"

#include "compat/d3d9/objects.h"
#include "compat/win32/debug.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace compat::d3d9 {
namespace {

// Read by prepare on every draw. When false, each prepare calls invalidate, so all GL state and
// uniforms are sent again on every draw.
std::atomic<bool> stateCacheOn{true};

// Copies the DWORD's bit pattern into a float without converting the value, because fog start, end
// and density are stored as float bits inside render-state DWORDs.
float asFloat(DWORD bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

DWORD rs(const DeviceState& state, DWORD which)
{
    // Starts at 0, so 0 is returned if the query leaves v unwritten.
    DWORD v = 0;
    state.renderState(which, v);
    return v;
}

// Always reads stage 0; no other texture stage feeds the key or the shaders.
DWORD tss(const DeviceState& state, DWORD type)
{
    DWORD v = 0;
    state.textureStageState(0, type, v);
    return v;
}

// Always reads sampler 0, the only unit applySampler binds.
DWORD samp(const DeviceState& state, DWORD type)
{
    DWORD v = 0;
    state.samplerState(0, type, v);
    return v;
}

D3DMATRIX matrixOf(const DeviceState& state, DWORD which)
{
    // Starts from identity, so identity is the result if the query leaves m unwritten.
    D3DMATRIX m = identityMatrix();
    state.transform(which, m);
    return m;
}

// Row-vector product a x b.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // r[i][j] is row i of a dotted with column j of b. With row vectors, v·a·b applies a first, so
    // multiply(world, view) yields world-then-view.
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// The matrix that carries normals under the upper 3 x 3 of `m` (row vectors):
// the transposed inverse; the plain 3 x 3 when it has no inverse.
void normalMatrix(const D3DMATRIX& m, float out[9])
{
    // Uniform scale 2 example: a=e=i=2, so A=E=I=4, det=8 and out is the diagonal (0.5, 0.5, 0.5).
    // Normals shrink back by half, and NORMALIZE can restore unit length.
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // Cofactors of the first row; det is the expansion along that row.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // Near-singular matrices, such as one that flattens an axis to zero, would divide by almost
    // nothing, so the plain 3 x 3 is used instead.
    if (std::fabs(det) < 1e-20f) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                out[r * 3 + k] = m.m[r][k];
        return;
    }
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    // inverse = adjugate / det, adjugate = cofactor matrix transposed; its
    // transpose is the cofactor matrix itself.
    const float cof[9] = {A, B, C, D, E, F, G, H, I};
    for (int k = 0; k < 9; ++k)
        out[k] = cof[k] / det;
}

void colour4(DWORD c, float out[4])
{
    // Unpacks an ARGB word: red from bits 16–23, green 8–15, blue 0–7, alpha 24–31, each scaled to
    // 0..1. 0x80FF0000 gives (1, 0, 0, 0.502).
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

GLenum blendFactor(DWORD f)
{
    // Unknown factors fall back to GL_ONE. The two BOTH* modes never reach here, because
    // applyFixedState rewrites them first.
    switch (f) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum compareFunc(DWORD f)
{
    // Any value outside the seven listed ones, the always function included, becomes GL_ALWAYS.
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum wrapMode(DWORD mode)
{
    // Mirror-once becomes clamp-to-edge here. The fragment shader's MIRROR_ONCE_U/V paths supply
    // the mirroring with abs(), and programKey sets those bits only for this mode. Wrap and
    // unknown modes repeat.
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Material colour sources: 0 the material, 1 the vertex diffuse, 2 the
// vertex specular (a colour the vertex lacks falls back to the material).
DWORD materialSource(const DeviceState& state, const VertexLayout& layout, DWORD which)
{
    // With vertex colours off, every material term comes from the material, whatever the source
    // render states hold.
    if (!rs(state, D3DRS_COLORVERTEX))
        return 0;
    DWORD source = rs(state, which);
    // Vertex colours count only when the layout has that element, which a non-negative offset
    // marks.
    if (source == D3DMCS_COLOR1 && layout.diffuse >= 0)
        return 1;
    if (source == D3DMCS_COLOR2 && layout.specular >= 0)
        return 2;
    return 0;
}

DWORD argCode(DWORD arg)
{
    // Keeps the 3-bit argument selector and folds the complement and alpha-replicate flags into
    // bits 3 and 4. The result is the 5-bit code the fragment shader's fetchArg decodes: 2
    // texture, 3 factor, 4 specular, and anything else the diffuse colour.
    return (arg & 7u) | ((arg & D3DTA_COMPLEMENT) ? 8u : 0u) | ((arg & D3DTA_ALPHAREPLICATE) ? 16u : 0u);
}

uint64_t programKey(const DeviceState& state, const VertexLayout& layout, bool textured)
{
    // Bit layout: 0 transformed, 1 lighting, 2–5 light count, 6 specular, 7 normalize, 8 local
    // viewer, 9–16 four 2-bit material sources, 17–21/22–26/27–31 colour op and args,
    // 32–36/37–41/42–46 alpha op and args, 47 textured, 48–49 table fog, 50–51 vertex fog, 52–55
    // alpha function, 56–57 mirror-once U/V. defines() reads the same positions, so both must
    // change together.
    uint64_t key = 0;
    const bool transformed = layout.transformed;
    key |= transformed ? 1u : 0u;
    // Pre-transformed vertices are never lit, and all lighting bits stay 0 for them.
    const bool lighting = !transformed && rs(state, D3DRS_LIGHTING);
    if (lighting) {
        key |= 2u;
        uint64_t lights = 0;
        // Counts enabled lights up to 8, the size of the shader's light arrays. uploadUniforms
        // walks the same list with the same cap, so LIGHTS equals the number of slots it fills.
        for (const auto& [index, on] : state.enabledLights())
            if (on && lights < 8)
                ++lights;
        key |= lights << 2;
        key |= static_cast<uint64_t>(rs(state, D3DRS_NORMALIZENORMALS) ? 1 : 0) << 7;
        key |= static_cast<uint64_t>(rs(state, D3DRS_LOCALVIEWER) ? 1 : 0) << 8;
        key |= static_cast<uint64_t>(materialSource(state, layout, D3DRS_DIFFUSEMATERIALSOURCE)) << 9;
        key |= static_cast<uint64_t>(materialSource(state, layout, D3DRS_AMBIENTMATERIALSOURCE)) << 11;
        key |= static_cast<uint64_t>(materialSource(state, layout, D3DRS_SPECULARMATERIALSOURCE)) << 13;
        key |= static_cast<uint64_t>(materialSource(state, layout, D3DRS_EMISSIVEMATERIALSOURCE)) << 15;
    }
    // Set even without lighting, because the fragment shader adds v_specular whenever SPECULAR is
    // on, including for pre-transformed vertices.
    key |= static_cast<uint64_t>(rs(state, D3DRS_SPECULARENABLE) ? 1 : 0) << 6;
    // Ops are masked to 5 bits. Bits above that would spill into the argument fields.
    key |= static_cast<uint64_t>(tss(state, D3DTSS_COLOROP) & 31u) << 17;
    key |= static_cast<uint64_t>(argCode(tss(state, D3DTSS_COLORARG1))) << 22;
    key |= static_cast<uint64_t>(argCode(tss(state, D3DTSS_COLORARG2))) << 27;
    key |= static_cast<uint64_t>(tss(state, D3DTSS_ALPHAOP) & 31u) << 32;
    key |= static_cast<uint64_t>(argCode(tss(state, D3DTSS_ALPHAARG1))) << 37;
    key |= static_cast<uint64_t>(argCode(tss(state, D3DTSS_ALPHAARG2))) << 42;
    key |= static_cast<uint64_t>(textured ? 1 : 0) << 47;
    if (rs(state, D3DRS_FOGENABLE)) {
        // A table fog mode takes priority. Vertex fog bits are written only when the table mode is
        // none, so at most one of TABLE_FOG and VERTEX_FOG is nonzero.
        const DWORD table = rs(state, D3DRS_FOGTABLEMODE) & 3u;
        key |= static_cast<uint64_t>(table) << 48;
        if (table == D3DFOG_NONE)
            key |= static_cast<uint64_t>(rs(state, D3DRS_FOGVERTEXMODE) & 3u) << 50;
    }
    if (rs(state, D3DRS_ALPHATESTENABLE))
        key |= static_cast<uint64_t>(std::min<DWORD>(rs(state, D3DRS_ALPHAFUNC), 8u) & 15u) << 52;
    if (textured) {
        // Mirror-once bits are keyed only for textured draws, so untextured draws do not split
        // into separate programs over them.
        key |= static_cast<uint64_t>(samp(state, D3DSAMP_ADDRESSU) == D3DTADDRESS_MIRRORONCE ? 1 : 0) << 56;
        key |= static_cast<uint64_t>(samp(state, D3DSAMP_ADDRESSV) == D3DTADDRESS_MIRRORONCE ? 1 : 0) << 57;
    }
    return key;
}

// One vertex shader body for every key, with branches chosen by the #defines. The transformed path
// maps pixel positions into NDC using the viewport uniform and a half-pixel offset, multiplying by
// w = 1/rhw for perspective-correct interpolation. The other path shifts x and y by c.w divided by
// the viewport size, negates y, and remaps z from 0..w to -w..w. Lighting treats each light as
// directional: ambient is summed, diffuse follows N·L, and specular uses a Blinn half vector
// toward a local or fixed eye. Fog modes 1, 2 and 3 are exp, exp² and linear.
const char* kVertexShader = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_diffuse;
layout(location = 3) in vec4 a_specular;
layout(location = 4) in vec2 a_tex;
uniform mat4 u_worldView;
uniform mat4 u_projection;
uniform mat3 u_normalMatrix;
uniform vec4 u_viewport;
uniform vec4 u_fog; // start, end, density
uniform vec4 u_globalAmbient;
uniform vec4 u_material[4]; // diffuse, ambient, specular, emissive
uniform float u_power;
uniform vec3 u_lightDirection[8];
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightSpecular[8];
uniform vec4 u_lightAmbient[8];
out vec4 v_diffuse;
out vec4 v_specular;
out vec2 v_tex;
out float v_depth;
out float v_fog;

float fogFactor(int mode, float d)
{
    float f = 1.0;
    if (mode == 3)
        f = (u_fog.y - d) / (u_fog.y - u_fog.x);
    else if (mode == 1)
        f = exp(-u_fog.z * d);
    else if (mode == 2)
        f = exp(-(u_fog.z * d) * (u_fog.z * d));
    return clamp(f, 0.0, 1.0);
}

vec4 source(int which)
{
    if (which == 1)
        return a_diffuse;
    if (which == 2)
        return a_specular;
    return vec4(0.0);
}

void main()
{
    v_tex = a_tex;
    v_fog = 1.0;
#if TRANSFORMED
    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;
    vec2 ndc = (a_position.xy + 0.5 - u_viewport.xy) * 2.0 / u_viewport.zw - 1.0;
    gl_Position = vec4(ndc * w, (a_position.z * 2.0 - 1.0) * w, w);
    v_depth = w;
    v_diffuse = a_diffuse;
    v_specular = a_specular;
#if VERTEX_FOG
    v_fog = a_specular.a;
#endif
#else
    vec4 eye = u_worldView * vec4(a_position.xyz, 1.0);
    vec4 c = u_projection * eye;
    gl_Position = vec4(c.x + c.w / u_viewport.z, -c.y + c.w / u_viewport.w, 2.0 * c.z - c.w, c.w);
    v_depth = eye.z;
#if VERTEX_FOG
    v_fog = fogFactor(VERTEX_FOG, eye.z);
#endif
#if LIGHTING
    vec4 md = DIFFUSE_SOURCE == 0 ? u_material[0] : source(DIFFUSE_SOURCE);
    vec4 ma = AMBIENT_SOURCE == 0 ? u_material[1] : source(AMBIENT_SOURCE);
    vec4 ms = SPECULAR_SOURCE == 0 ? u_material[2] : source(SPECULAR_SOURCE);
    vec4 me = EMISSIVE_SOURCE == 0 ? u_material[3] : source(EMISSIVE_SOURCE);
    vec3 n = u_normalMatrix * a_normal;
#if NORMALIZE
    if (dot(n, n) > 0.0)
        n = normalize(n);
#endif
    vec3 ambient = u_globalAmbient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < LIGHTS; ++i) {
        vec3 l = u_lightDirection[i];
        ambient += u_lightAmbient[i].rgb;
        float nl = dot(n, l);
        if (nl > 0.0) {
            diffuse += u_lightDiffuse[i].rgb * nl;
#if SPECULAR
#if LOCAL_VIEWER
            vec3 toEye = normalize(-eye.xyz);
#else
            vec3 toEye = vec3(0.0, 0.0, -1.0);
#endif
            vec3 h = normalize(toEye + l);
            float nh = max(dot(n, h), 0.0);
            specular += u_lightSpecular[i].rgb * pow(nh, u_power);
#endif
        }
    }
    v_diffuse = vec4(clamp(ma.rgb * ambient + md.rgb * diffuse + me.rgb, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
    v_specular = vec4(clamp(ms.rgb * specular, 0.0, 1.0), clamp(ms.a, 0.0, 1.0));
#else
    v_diffuse = a_diffuse;
    v_specular = a_specular;
#endif
#endif
}
)";

// Stage-0 combiner. fetchArg decodes argCode values and operate maps op codes; any op not listed
// falls back to a*b. COLOR_OP 1 keeps the diffuse colour and also skips the alpha op. The alpha
// test rounds alpha to 0..255 before comparing it with u_alphaRef, and its numbering follows the
// compare functions. Table fog uses the depth interpolated from v_depth, while vertex fog uses the
// interpolated v_fog.
const char* kFragmentShader = R"(
in vec4 v_diffuse;
in vec4 v_specular;
in vec2 v_tex;
in float v_depth;
in float v_fog;
uniform sampler2D u_texture;
uniform vec4 u_factor;
uniform vec4 u_fogColor;
uniform vec4 u_fog;
uniform float u_alphaRef;
out vec4 o_colour;

vec4 fetchArg(int code, vec4 tex)
{
    int which = code & 7;
    vec4 v = v_diffuse;
    if (which == 2)
        v = tex;
    else if (which == 3)
        v = u_factor;
    else if (which == 4)
        v = v_specular;
    if ((code & 8) != 0)
        v = vec4(1.0) - v;
    if ((code & 16) != 0)
        v = v.aaaa;
    return v;
}

vec4 operate(int op, vec4 a, vec4 b, vec4 tex)
{
    if (op == 2) return a;
    if (op == 3) return b;
    if (op == 5) return clamp(a * b * 2.0, 0.0, 1.0);
    if (op == 6) return clamp(a * b * 4.0, 0.0, 1.0);
    if (op == 7) return clamp(a + b, 0.0, 1.0);
    if (op == 8) return clamp(a + b - 0.5, 0.0, 1.0);
    if (op == 10) return clamp(a - b, 0.0, 1.0);
    if (op == 12) return mix(b, a, v_diffuse.a);
    if (op == 13) return mix(b, a, tex.a);
    return a * b;
}

void main()
{
#if TEXTURED
    vec2 uv = v_tex;
#if MIRROR_ONCE_U
    uv.x = clamp(abs(uv.x), 0.0, 1.0);
#endif
#if MIRROR_ONCE_V
    uv.y = clamp(abs(uv.y), 0.0, 1.0);
#endif
    vec4 tex = texture(u_texture, uv);
#else
    vec4 tex = vec4(1.0);
#endif
    vec4 colour = v_diffuse;
#if COLOR_OP != 1
    colour.rgb = operate(COLOR_OP, fetchArg(COLOR_ARG1, tex), fetchArg(COLOR_ARG2, tex), tex).rgb;
#if ALPHA_OP != 1
    colour.a = operate(ALPHA_OP, fetchArg(ALPHA_ARG1, tex), fetchArg(ALPHA_ARG2, tex), tex).a;
#endif
#endif
#if SPECULAR
    colour.rgb = clamp(colour.rgb + v_specular.rgb, 0.0, 1.0);
#endif
#if ALPHA_FUNC
    float a = floor(colour.a * 255.0 + 0.5);
    float r = u_alphaRef;
    bool pass = true;
#if ALPHA_FUNC == 1
    pass = false;
#elif ALPHA_FUNC == 2
    pass = a < r;
#elif ALPHA_FUNC == 3
    pass = a == r;
#elif ALPHA_FUNC == 4
    pass = a <= r;
#elif ALPHA_FUNC == 5
    pass = a > r;
#elif ALPHA_FUNC == 6
    pass = a != r;
#elif ALPHA_FUNC == 7
    pass = a >= r;
#endif
    if (!pass)
        discard;
#endif
#if TABLE_FOG
    float d = v_depth;
    float f = 1.0;
#if TABLE_FOG == 3
    f = (u_fog.y - d) / (u_fog.y - u_fog.x);
#elif TABLE_FOG == 1
    f = exp(-u_fog.z * d);
#else
    f = exp(-(u_fog.z * d) * (u_fog.z * d));
#endif
    f = clamp(f, 0.0, 1.0);
    colour.rgb = mix(u_fogColor.rgb, colour.rgb, f);
#elif VERTEX_FOG
    colour.rgb = mix(u_fogColor.rgb, colour.rgb, clamp(v_fog, 0.0, 1.0));
#endif
    o_colour = colour;
}
)";

std::string defines(uint64_t key)
{
    // Extracts count bits at shift. For example, bits(2, 4) gives the light count 0..8.
    auto bits = [&](int shift, int count) { return static_cast<unsigned>((key >> shift) & ((1ull << count) - 1)); };
    // Both stages receive the same head, so the shared defines agree between them.
    std::string s = "#version 330 core\n";
    auto def = [&](const char* name, unsigned value) {
        s += "#define ";
        s += name;
        s += " ";
        s += std::to_string(value);
        s += "\n";
    };
    def("TRANSFORMED", bits(0, 1));
    def("LIGHTING", bits(1, 1));
    def("LIGHTS", bits(2, 4));
    def("SPECULAR", bits(6, 1));
    def("NORMALIZE", bits(7, 1));
    def("LOCAL_VIEWER", bits(8, 1));
    def("DIFFUSE_SOURCE", bits(9, 2));
    def("AMBIENT_SOURCE", bits(11, 2));
    def("SPECULAR_SOURCE", bits(13, 2));
    def("EMISSIVE_SOURCE", bits(15, 2));
    unsigned colorOp = bits(17, 5), alphaOp = bits(32, 5);
    // An op of 0 is written as 1, which the shader's COLOR_OP != 1 test treats as disabled. A key
    // with only bit 0 set yields TRANSFORMED 1, COLOR_OP 1, ALPHA_OP 1 and zeros elsewhere.
    def("COLOR_OP", colorOp == 0 ? 1 : colorOp);
    def("COLOR_ARG1", bits(22, 5));
    def("COLOR_ARG2", bits(27, 5));
    def("ALPHA_OP", alphaOp == 0 ? 1 : alphaOp);
    def("ALPHA_ARG1", bits(37, 5));
    def("ALPHA_ARG2", bits(42, 5));
    def("TEXTURED", bits(47, 1));
    def("TABLE_FOG", bits(48, 2));
    def("VERTEX_FOG", bits(50, 2));
    unsigned alphaFunc = bits(52, 4);
    // The always function becomes 0, so the #if ALPHA_FUNC block compiles away.
    def("ALPHA_FUNC", alphaFunc == D3DCMP_ALWAYS ? 0 : alphaFunc);
    def("MIRROR_ONCE_U", bits(56, 1));
    def("MIRROR_ONCE_V", bits(57, 1));
    return s;
}

GLuint compile(GLenum type, const std::string& head, const char* body)
{
    const GlFunctions& g = gl();
    // Source is the two strings concatenated, head first, so #version stays the first line.
    GLuint shader = g.CreateShader(type);
    const char* parts[2] = {head.c_str(), body};
    g.ShaderSource(shader, 2, parts, nullptr);
    g.CompileShader(shader);
    GLint ok = 0;
    g.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // On failure the log is written out, truncated to 1024 bytes, and the handle is still
    // returned. The link in program() then reports its own failure.
    if (!ok) {
        char log[1024] = {};
        g.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        OutputDebugStringA((std::string("d3d9: shader compile failed: ") + log + "\n").c_str());
    }
    return shader;
}

// A light's direction in camera space, pointing at the light.
void lightDirection(const D3DMATRIX& view, const D3DVECTOR& d, float out[3])
{
    float x = d.x * view.m[0][0] + d.y * view.m[1][0] + d.z * view.m[2][0];
    float y = d.x * view.m[0][1] + d.y * view.m[1][1] + d.z * view.m[2][1];
    float z = d.x * view.m[0][2] + d.y * view.m[1][2] + d.z * view.m[2][2];
    float len = std::sqrt(x * x + y * y + z * z);
    if (len <= 0.0f)
        len = 1.0f;
    out[0] = -x / len;
    out[1] = -y / len;
    out[2] = -z / len;
}

} // namespace

// Relaxed ordering is enough, because prepare reads the flag only to decide whether to invalidate.
void setStateCacheEnabled(bool enabled) { stateCacheOn.store(enabled); }

// ---- vertices ----

namespace {

// The matrices a vertex blends, 0 for none (the plain world matrix).
UINT blendedMatrices(const DeviceState& state, const VertexLayout& layout)
{
    // The 0-weights mode is tested before the <= 3-weights range, because its value lies outside
    // that range.
    const DWORD blendMode = rs(state, D3DRS_VERTEXBLEND);
    UINT matrices = 0;
    if (!layout.transformed && blendMode != D3DVBF_DISABLE && blendMode != D3DVBF_TWEENING) {
        if (blendMode == D3DVBF_0WEIGHTS)
            matrices = 1;
        else if (blendMode <= D3DVBF_3WEIGHTS)
            matrices = std::min<UINT>(blendMode, layout.weights) + 1;
    }
    // A single non-indexed matrix is just world matrix 0, which the shader applies through
    // u_worldView, so no CPU blending is needed.
    if (matrices == 1 && rs(state, D3DRS_INDEXEDVERTEXBLENDENABLE) == 0)
        matrices = 0;
    return matrices;
}

} // namespace

// True exactly when convertVertices will set blended and write world-space positions.
bool blendsOnCpu(const DeviceState& state, const VertexLayout& layout) { return blendedMatrices(state, layout) > 0; }

UINT texCoordSet(const DeviceState& state, const VertexLayout& layout)
{
    // Only the low 16 bits select the coordinate set. An index past the layout's sets falls back
    // to set 0, or to 8, meaning none, when the layout has no sets.
    UINT texSet = tss(state, D3DTSS_TEXCOORDINDEX) & 0xFFFFu;
    if (texSet >= layout.texCount)
        texSet = layout.texCount ? 0 : 8;
    return texSet;
}

// Writes one InnerVertex per source vertex, stride bytes apart. When blended comes back true,
// positions and normals are already in world space, and the caller must pass it to draw so that
// uploadUniforms uses identity for the world matrix.
void convertVertices(const DeviceState& state, const VertexLayout& layout, const uint8_t* source, UINT stride,
                     UINT count, std::vector<InnerVertex>& out, bool& blended)
{
    out.resize(count);
    const bool indexedBlend = rs(state, D3DRS_INDEXEDVERTEXBLENDENABLE) != 0;
    const UINT matrices = blendedMatrices(state, layout);
    blended = matrices > 0;
    // All 256 world matrices are read once per call, because a vertex's index bytes can select any
    // of 0..255.
    D3DMATRIX world[256];
    if (blended)
        for (UINT i = 0; i < 256; ++i)
            world[i] = matrixOf(state, D3DTS_WORLDMATRIX(i));
    const UINT texSet = texCoordSet(state, layout);
    for (UINT v = 0; v < count; ++v) {
        const uint8_t* src = source + static_cast<size_t>(v) * stride;
        InnerVertex& o = out[v];
        float p[4] = {0, 0, 0, 1};
        // Pre-transformed vertices carry four floats (x, y, z, rhw). Others carry three, and w
        // keeps its default of 1.
        std::memcpy(p, src, layout.transformed ? 16 : 12);
        float n[3] = {0, 0, 0};
        if (layout.normal >= 0)
            std::memcpy(n, src + layout.normal, 12);
        if (blended) {
            float weights[4] = {0, 0, 0, 0};
            uint8_t index[4] = {0, 1, 2, 3};
            // Weights follow the position at offset 12. Only matrices-1 are read, and the last is
            // 1 minus their sum. With 3 matrices and weights 0.2 and 0.3, the last is 0.5. With 1
            // matrix, none are read and the weight is 1.
            std::memcpy(weights, src + 12, 4 * std::min<UINT>(layout.weights, matrices - 1));
            float last = 1.0f;
            for (UINT k = 0; k + 1 < matrices; ++k)
                last -= weights[k];
            weights[matrices - 1] = last;
            // Index bytes sit right after all of the layout's weights. If indexed blending is on
            // but the layout has no indices, every slot uses matrix 0. Without indexed blending,
            // slots use matrices 0..3 in order.
            if (indexedBlend && layout.indexed)
                std::memcpy(index, src + 12 + 4 * layout.weights, 4);
            else if (indexedBlend)
                index[0] = index[1] = index[2] = index[3] = 0;
            float bp[3] = {0, 0, 0}, bn[3] = {0, 0, 0};
            for (UINT k = 0; k < matrices; ++k) {
                const D3DMATRIX& m = world[index[k]];
                const float w = weights[k];
                for (int c = 0; c < 3; ++c) {
                    // Positions take the row-vector transform including translation row 3, while
                    // normals skip translation. Normals are not renormalised here, and the
                    // shader's NORMALIZE option handles that.
                    bp[c] += w * (p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c]);
                    bn[c] += w * (n[0] * m.m[0][c] + n[1] * m.m[1][c] + n[2] * m.m[2][c]);
                }
            }
            std::memcpy(p, bp, 12);
            std::memcpy(n, bn, 12);
        }
        std::memcpy(o.position, p, 16);
        std::memcpy(o.normal, n, 12);
        // Missing colours default to opaque white diffuse and zero specular.
        o.diffuse = 0xFFFFFFFFu;
        o.specular = 0;
        if (layout.diffuse >= 0)
            std::memcpy(&o.diffuse, src + layout.diffuse, 4);
        if (layout.specular >= 0)
            std::memcpy(&o.specular, src + layout.specular, 4);
        o.tex[0] = o.tex[1] = 0.0f;
        if (texSet < 8)
            std::memcpy(o.tex, src + layout.tex[texSet], 4 * std::min<UINT>(layout.texSize[texSet], 2));
        o.pad = 0.0f;
    }
}

// ---- the pipeline ----

Pipeline::Pipeline()
{
    // One streaming vertex buffer, one streaming index buffer and one sampler object serve every
    // draw from this Pipeline.
    const GlFunctions& g = gl();
    g.GenBuffers(1, &vertexBuffer_);
    g.GenBuffers(1, &indexBuffer_);
    g.GenSamplers(1, &sampler_);
}

// Drops program records and zeroes the GL names without deleting anything, so the destructor
// returns before making any GL call. cache_ and the streaming offsets keep their values.
void Pipeline::forget()
{
    programs_.clear();
    vertexBuffer_ = indexBuffer_ = sampler_ = 0;
}

Pipeline::~Pipeline()
{
    // A zero vertex buffer name marks a Pipeline that forget() has emptied.
    if (!vertexBuffer_)
        return;
    const GlFunctions& g = gl();
    for (auto& [key, p] : programs_)
        g.DeleteProgram(p.id);
    g.DeleteBuffers(1, &vertexBuffer_);
    g.DeleteBuffers(1, &indexBuffer_);
    g.DeleteSamplers(1, &sampler_);
}

// Resets every cached slot to the Cache defaults, so the next prepare sends all state again.
// Clearing uniformsFor_ forces a uniform upload even for the same program.
void Pipeline::invalidate()
{
    cache_ = Cache{};
    uniformsFor_ = nullptr;
}

// Memoises GetUniformLocation per name, including -1 for names the program lacks, such as the
// lighting uniforms in a transformed program. GL ignores Uniform* calls at location -1.
GLint Pipeline::Program::uniform(const char* name)
{
    auto it = uniforms.find(name);
    if (it != uniforms.end())
        return it->second;
    GLint location = gl().GetUniformLocation(id, name);
    uniforms.emplace(name, location);
    return location;
}

Pipeline::Program* Pipeline::program(uint64_t key)
{
    auto it = programs_.find(key);
    if (it != programs_.end())
        return &it->second;
    const GlFunctions& g = gl();
    const std::string head = defines(key);
    // Both stages are compiled from the same define head, built from the key.
    GLuint vs = compile(GL_VERTEX_SHADER, head, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, head, kFragmentShader);
    Program p;
    p.id = g.CreateProgram();
    g.AttachShader(p.id, vs);
    g.AttachShader(p.id, fs);
    // The output must be bound before linking to take effect.
    g.BindFragDataLocation(p.id, 0, "o_colour");
    g.LinkProgram(p.id);
    // Deleting attached shaders only marks them for deletion; they stay valid until the program is
    // deleted.
    g.DeleteShader(vs);
    g.DeleteShader(fs);
    GLint ok = 0;
    g.GetProgramiv(p.id, GL_LINK_STATUS, &ok);
    // A failed program is logged but still stored, so the same key is not rebuilt on every draw.
    if (!ok) {
        char log[1024] = {};
        g.GetProgramInfoLog(p.id, sizeof log, nullptr, log);
        OutputDebugStringA((std::string("d3d9: program link failed: ") + log + "\n").c_str());
    }
    // Setting u_texture to unit 0 needs the program current. cache_.program is updated so prepare
    // does not issue a redundant UseProgram.
    g.UseProgram(p.id);
    g.Uniform1i(g.GetUniformLocation(p.id, "u_texture"), 0);
    cache_.program = p.id;
    return &programs_.emplace(key, std::move(p)).first->second;
}

void Pipeline::applyFixedState(DeviceState& state, bool transformed)
{
    const GlFunctions& g = gl();
    // Returns true only when the slot changed, so each GL call below is skipped when the cached
    // value already matches.
    auto set = [](int64_t& slot, int64_t value) {
        if (slot == value)
            return false;
        slot = value;
        return true;
    };
    const bool blend = rs(state, D3DRS_ALPHABLENDENABLE) != 0;
    if (set(cache_.blend, blend))
        blend ? g.Enable(GL_BLEND) : g.Disable(GL_BLEND);
    if (blend) {
        DWORD src = rs(state, D3DRS_SRCBLEND), dst = rs(state, D3DRS_DESTBLEND);
        // The BOTH* source modes also fix the destination factor, so any DESTBLEND setting is
        // overridden.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        // Both comparisons are made before the ||, so both cache slots update even when the first
        // one already differs.
        const bool a = set(cache_.blendSrc, blendFactor(src));
        const bool b = set(cache_.blendDst, blendFactor(dst));
        if (a || b)
            g.BlendFunc(blendFactor(src), blendFactor(dst));
        GLenum op = GL_FUNC_ADD;
        switch (rs(state, D3DRS_BLENDOP)) {
        case D3DBLENDOP_SUBTRACT: op = GL_FUNC_SUBTRACT; break;
        case D3DBLENDOP_REVSUBTRACT: op = GL_FUNC_REVERSE_SUBTRACT; break;
        case D3DBLENDOP_MIN: op = GL_MIN; break;
        case D3DBLENDOP_MAX: op = GL_MAX; break;
        default: break;
        }
        if (set(cache_.blendOp, op))
            g.BlendEquation(op);
    }
    const bool depth = rs(state, D3DRS_ZENABLE) != 0;
    if (set(cache_.depthTest, depth))
        depth ? g.Enable(GL_DEPTH_TEST) : g.Disable(GL_DEPTH_TEST);
    // The compare function is cached only while depth testing is on.
    if (depth && set(cache_.depthFunc, compareFunc(rs(state, D3DRS_ZFUNC))))
        g.DepthFunc(compareFunc(rs(state, D3DRS_ZFUNC)));
    const bool depthWrite = depth && rs(state, D3DRS_ZWRITEENABLE) != 0;
    if (set(cache_.depthMask, depthWrite))
        g.DepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    // Rows run top down as OpenGL's y runs up, so a triangle clockwise on
    // Direct3D's screen is counter-clockwise to OpenGL.
    const DWORD cull = rs(state, D3DRS_CULLMODE);
    const bool culling = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    if (set(cache_.cull, culling)) {
        if (culling) {
            g.Enable(GL_CULL_FACE);
            g.FrontFace(GL_CCW);
        } else {
            g.Disable(GL_CULL_FACE);
        }
    }
    // D3DCULL_CCW culls triangles that are counter-clockwise on Direct3D's screen. Those are
    // clockwise to OpenGL, which is the back face under FrontFace(GL_CCW), so GL_BACK is culled.
    // D3DCULL_CW culls GL_FRONT by the same reasoning.
    if (culling && set(cache_.cullFace, cull == D3DCULL_CCW ? GL_BACK : GL_FRONT))
        g.CullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    // Bits 0–3 enable red, green, blue and alpha writes, matching the four ColorMask arguments.
    const DWORD mask = rs(state, D3DRS_COLORWRITEENABLE) & 0xFu;
    if (set(cache_.colorMask, mask))
        g.ColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE, (mask & 4) ? GL_TRUE : GL_FALSE,
                    (mask & 8) ? GL_TRUE : GL_FALSE);
    const D3DVIEWPORT9& vp = state.viewport;
    // The window's rows count from its bottom; the clip origin turns the
    // picture inside the viewport.
    const GLint vy = state.windowHeight
                         ? state.windowHeight - static_cast<GLint>(vp.Y) - static_cast<GLint>(vp.Height)
                         : static_cast<GLint>(vp.Y);
    const float viewport[4] = {static_cast<float>(vp.X), static_cast<float>(vy), static_cast<float>(vp.Width),
                               static_cast<float>(vp.Height)};
    // Compared bytewise against the cached floats, so glViewport is called only when some field
    // changed.
    if (std::memcmp(viewport, cache_.viewport, sizeof viewport) != 0) {
        std::memcpy(cache_.viewport, viewport, sizeof viewport);
        g.Viewport(static_cast<GLint>(vp.X), vy, static_cast<GLsizei>(vp.Width), static_cast<GLsizei>(vp.Height));
    }
    // Screen vertices carry their depth as it is.
    const float range[2] = {transformed ? 0.0f : vp.MinZ, transformed ? 1.0f : vp.MaxZ};
    if (std::memcmp(range, cache_.depthRange, sizeof range) != 0) {
        std::memcpy(cache_.depthRange, range, sizeof range);
        g.DepthRange(range[0], range[1]);
    }
}

void Pipeline::applySampler(DeviceState& state, Texture* texture)
{
    const GlFunctions& g = gl();
    // A null texture binds name 0, unbinding unit 0. The sampler object is rebound to unit 0
    // whenever the texture changes.
    const GLuint id = texture ? texture->glTexture : 0;
    if (cache_.texture != static_cast<int64_t>(id)) {
        cache_.texture = id;
        g.ActiveTexture(GL_TEXTURE0);
        g.BindTexture(GL_TEXTURE_2D, id);
        g.BindSampler(0, sampler_);
    }
    // Sampler parameters are not touched for untextured draws; their cached values carry over to
    // the next textured one.
    if (!texture)
        return;
    // Writes a sampler parameter only when it differs from the cached slot. The one sampler object
    // is shared by every texture, so the cache tracks it rather than each texture.
    auto param = [&](int64_t& slot, GLenum name, GLint value) {
        if (slot == value)
            return;
        slot = value;
        g.SamplerParameteri(sampler_, name, value);
    };
    param(cache_.wrapS, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapMode(samp(state, D3DSAMP_ADDRESSU))));
    param(cache_.wrapT, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapMode(samp(state, D3DSAMP_ADDRESSV))));
    // Point filtering maps to nearest and every other filter to linear. No mipmap filter is ever
    // chosen.
    const GLint mag = samp(state, D3DSAMP_MAGFILTER) == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
    const GLint min = samp(state, D3DSAMP_MINFILTER) == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
    param(cache_.magFilter, GL_TEXTURE_MAG_FILTER, mag);
    param(cache_.minFilter, GL_TEXTURE_MIN_FILTER, min);
    const DWORD border = samp(state, D3DSAMP_BORDERCOLOR);
    // The border colour is unpacked as ARGB and used by clamp-to-border addressing.
    if (cache_.border != static_cast<int64_t>(border)) {
        cache_.border = border;
        float c[4];
        colour4(border, c);
        g.SamplerParameterfv(sampler_, GL_TEXTURE_BORDER_COLOR, c);
    }
}

void Pipeline::uploadUniforms(DeviceState& state, Program& p, bool transformed, bool blended)
{
    const GlFunctions& g = gl();
    const D3DVIEWPORT9& vp = state.viewport;
    // Unlike glViewport in applyFixedState, this uses Direct3D's unflipped X and Y, because the
    // shaders work in Direct3D pixel coordinates.
    const float viewport[4] = {static_cast<float>(vp.X), static_cast<float>(vp.Y), static_cast<float>(vp.Width),
                               static_cast<float>(vp.Height)};
    g.Uniform4fv(p.uniform("u_viewport"), 1, viewport);
    const float fog[4] = {asFloat(rs(state, D3DRS_FOGSTART)), asFloat(rs(state, D3DRS_FOGEND)),
                          asFloat(rs(state, D3DRS_FOGDENSITY)), 0.0f};
    g.Uniform4fv(p.uniform("u_fog"), 1, fog);
    float c[4];
    colour4(rs(state, D3DRS_FOGCOLOR), c);
    g.Uniform4fv(p.uniform("u_fogColor"), 1, c);
    colour4(rs(state, D3DRS_TEXTUREFACTOR), c);
    g.Uniform4fv(p.uniform("u_factor"), 1, c);
    // Only the low 8 bits are used, matching the shader's 0..255 rounding of alpha.
    g.Uniform1f(p.uniform("u_alphaRef"), static_cast<float>(rs(state, D3DRS_ALPHAREF) & 0xFFu));
    // Pre-transformed programs use none of the matrix, material or light uniforms below.
    if (transformed)
        return;
    // CPU-blended vertices are already in world space, so world becomes identity. drawStored
    // always passes false and so applies the state's world matrix.
    const D3DMATRIX world = blended ? identityMatrix() : matrixOf(state, D3DTS_WORLD);
    const D3DMATRIX view = matrixOf(state, D3DTS_VIEW);
    const D3DMATRIX worldView = multiply(world, view);
    const D3DMATRIX projection = matrixOf(state, D3DTS_PROJECTION);
    // Row-major Direct3D matrices uploaded with GL_FALSE are read by GLSL as their transpose, so M
    // * v in the shader equals Direct3D's v·M.
    g.UniformMatrix4fv(p.uniform("u_worldView"), 1, GL_FALSE, &worldView.m[0][0]);
    g.UniformMatrix4fv(p.uniform("u_projection"), 1, GL_FALSE, &projection.m[0][0]);
    float normals[9];
    normalMatrix(worldView, normals);
    g.UniformMatrix3fv(p.uniform("u_normalMatrix"), 1, GL_FALSE, normals);
    colour4(rs(state, D3DRS_AMBIENT), c);
    g.Uniform4fv(p.uniform("u_globalAmbient"), 1, c);
    const D3DMATERIAL9& m = state.material;
    const D3DCOLORVALUE material[4] = {m.Diffuse, m.Ambient, m.Specular, m.Emissive};
    g.Uniform4fv(p.uniform("u_material"), 4, &material[0].r);
    g.Uniform1f(p.uniform("u_power"), m.Power);
    // Zero-filled so slots past count hold zeros. The shader reads only the first LIGHTS slots
    // anyway.
    float directions[8][3] = {};
    D3DCOLORVALUE diffuse[8] = {}, specular[8] = {}, ambient[8] = {};
    int count = 0;
    for (const auto& [index, on] : state.enabledLights()) {
        if (!on || count >= 8)
            continue;
        D3DLIGHT9 light{};
        // Only Direction and the three colours are read from each light.
        state.light(index, light);
        lightDirection(view, light.Direction, directions[count]);
        diffuse[count] = light.Diffuse;
        specular[count] = light.Specular;
        ambient[count] = light.Ambient;
        ++count;
    }
    g.Uniform3fv(p.uniform("u_lightDirection"), 8, &directions[0][0]);
    g.Uniform4fv(p.uniform("u_lightDiffuse"), 8, &diffuse[0].r);
    g.Uniform4fv(p.uniform("u_lightSpecular"), 8, &specular[0].r);
    g.Uniform4fv(p.uniform("u_lightAmbient"), 8, &ambient[0].r);
}

void Pipeline::prepare(DeviceState& state, const VertexLayout& layout, bool blended, Texture* texture)
{
    const GlFunctions& g = gl();
    // Dirty device state or a disabled cache forces full re-emission. Otherwise only values that
    // differ from cache_ reach GL.
    const bool cacheOn = stateCacheOn.load(std::memory_order_relaxed);
    const bool changed = state.dirty || !cacheOn;
    if (changed)
        invalidate();
    // Looks up or builds the program for the current state. program() may already have made a new
    // program current and recorded it, which the check below then sees.
    Program* p = program(programKey(state, layout, texture != nullptr));
    if (cache_.program != static_cast<int64_t>(p->id)) {
        cache_.program = p->id;
        g.UseProgram(p->id);
    }
    applyFixedState(state, layout.transformed);
    applySampler(state, texture);
    // Uniforms live per program, so switching programs forces an upload even when the state is
    // clean. Clean state with the same program reuses the last upload.
    if (changed || uniformsFor_ != p) {
        uploadUniforms(state, *p, layout.transformed, blended);
        uniformsFor_ = p;
    }
    // Cleared only after everything is sent, so the next draw skips invalidation until the device
    // marks the state dirty again.
    state.dirty = false;
}

void Pipeline::bindAttributes(GLuint buffer)
{
    // Attribute pointers capture the buffer bound at the time, so they are respecified only when a
    // different buffer is used.
    if (cache_.attribs == static_cast<int64_t>(buffer))
        return;
    const GlFunctions& g = gl();
    const bool first = cache_.attribs < 0;
    cache_.attribs = buffer;
    g.BindBuffer(GL_ARRAY_BUFFER, buffer);
    // InnerVertex layout: position 4 floats at 0, normal 3 floats at 16, diffuse and specular
    // colour words at 28 and 32, and texture 2 floats at 36. Size GL_BGRA makes GL swap the colour
    // word's bytes so the shader sees RGBA.
    const GLsizei stride = sizeof(InnerVertex);
    g.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    g.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    g.VertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(28));
    g.VertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(32));
    g.VertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(36));
    // The five arrays are enabled only when no buffer has been recorded yet.
    if (first)
        for (GLuint i = 0; i < 5; ++i)
            g.EnableVertexAttribArray(i);
}

// Draws vertices the caller already stored in InnerVertex form. With indices, the offset is in
// bytes into the caller's element buffer, and baseVertex is added to each index.
void Pipeline::drawStored(DeviceState& state, const VertexLayout& layout, Texture* texture, GLenum glMode,
                          GLuint vertexBuffer, GLint first, GLsizei count, const StoredIndices* indices)
{
    const GlFunctions& g = gl();
    // Passes blended false, because stored vertices are never CPU-blended here.
    prepare(state, layout, false, texture);
    bindAttributes(vertexBuffer);
    if (!indices) {
        g.DrawArrays(glMode, first, count);
        return;
    }
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->buffer);
    g.DrawElementsBaseVertex(glMode, indices->count, indices->type, reinterpret_cast<const void*>(indices->offset),
                             indices->baseVertex);
}

void Pipeline::draw(DeviceState& state, const VertexLayout& layout, bool blended, Texture* texture, GLenum glMode,
                    const std::vector<InnerVertex>& vertices, const std::vector<uint32_t>* indices)
{
    const GlFunctions& g = gl();
    prepare(state, layout, blended, texture);

    // Streaming: append, and start a fresh buffer when full.
    const size_t bytes = vertices.size() * sizeof(InnerVertex);
    // BindBuffer is repeated because bindAttributes returns early when the buffer is already
    // cached, and BufferData/BufferSubData need it bound.
    bindAttributes(vertexBuffer_);
    g.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // When the batch does not fit, the buffer is re-specified empty and filling restarts at 0.
    // Capacity never shrinks: at 1 MiB with 1,000,000 bytes used, a 100,000-byte batch
    // re-specifies max(1,048,576, 200,000) = 1,048,576 bytes.
    if (vertexUsed_ + bytes > vertexCapacity_) {
        vertexCapacity_ = std::max<size_t>(vertexCapacity_ ? vertexCapacity_ : (1u << 20), bytes * 2);
        g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_), nullptr, GL_STREAM_DRAW);
        vertexUsed_ = 0;
    }
    // Every append is a whole number of InnerVertex records from offset 0, so this divides
    // exactly.
    const size_t first = vertexUsed_ / sizeof(InnerVertex);
    g.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexUsed_), static_cast<GLsizeiptr>(bytes),
                    vertices.data());
    vertexUsed_ += bytes;
    if (!indices) {
        g.DrawArrays(glMode, static_cast<GLint>(first), static_cast<GLsizei>(vertices.size()));
        return;
    }
    // Indices are rebased onto where the vertices went.
    std::vector<uint32_t> shifted(*indices);
    // The caller's indices are copied and shifted by first so they address the appended range. The
    // caller's vector is left unchanged.
    for (uint32_t& i : shifted)
        i += static_cast<uint32_t>(first);
    const size_t indexBytes = shifted.size() * 4;
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    // Same policy as the vertex buffer, starting from 512 KiB.
    if (indexUsed_ + indexBytes > indexCapacity_) {
        indexCapacity_ = std::max<size_t>(indexCapacity_ ? indexCapacity_ : (1u << 19), indexBytes * 2);
        g.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity_), nullptr, GL_STREAM_DRAW);
        indexUsed_ = 0;
    }
    g.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indexUsed_), static_cast<GLsizeiptr>(indexBytes),
                    shifted.data());
    // The byte offset of this batch is indexUsed_ before it advances below.
    g.DrawElements(glMode, static_cast<GLsizei>(shifted.size()), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(indexUsed_));
    indexUsed_ += indexBytes;
}

} // namespace compat::d3d9
