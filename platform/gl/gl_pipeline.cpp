#include "platform/gl/gl_pipeline.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
enum uniform_e
{
    U_WORLD_VIEW,
    U_NORMAL,
    U_PROJECTION,
    U_TWEEN,
    U_AMBIENT,
    U_MATERIAL, // diffuse, ambient, specular, emissive
    U_POWER,
    U_LIGHT_DIFFUSE,
    U_LIGHT_SPECULAR,
    U_LIGHT_AMBIENT,
    U_LIGHT_POSITION,
    U_LIGHT_DIRECTION,
    U_LIGHT_ATTENUATION,
    U_LIGHT_SPOT,
    U_FOG,
    U_FOG_COLOUR,
    U_TEXTURE_MATRIX,
    U_TEXTURE_FACTOR,
    U_STAGE_CONSTANT,
    U_BUMP,
    U_ALPHA_REFERENCE,
    U_VIEWPORT,
    U_POINT,
    U_POINT_SCALE,
    U_CONSTANTS,
    U_PIXEL_CONSTANTS,
    U_PIXEL_OFFSET,
    U_COUNT,
};
static_assert(U_COUNT == gl_uniform_count, "gl_uniform_count is the number of uniforms");

const char* const uniformNames[U_COUNT] = {
    "uWorldView",
    "uNormal",
    "uProjection",
    "uTween",
    "uAmbient",
    "uMaterial",
    "uPower",
    "uLightDiffuse",
    "uLightSpecular",
    "uLightAmbient",
    "uLightPosition",
    "uLightDirection",
    "uLightAttenuation",
    "uLightSpot",
    "uFog",
    "uFogColour",
    "uTextureMatrix",
    "uTextureFactor",
    "uStageConstant",
    "uBump",
    "uAlphaReference",
    "uViewport",
    "uPoint",
    "uPointScale",
    "c",
    "pc",
    "uPixelOffset",
};

// Vertex attribute locations (as GLAttributeLocation hands them out) and the names programs use.
enum attribute_e
{
    A_POSITION = 0,
    A_WEIGHTS = 1,
    A_INDICES = 2,
    A_NORMAL = 3,
    A_DIFFUSE = 4,
    A_SPECULAR = 5,
    A_POSITION1 = 6,
    A_NORMAL1 = 7,
    A_TEXCOORD = 8,
};

const char* const attributeNames[16] = {"position",  "blendweight", "blendindices", "normal",
                                        "color0",    "color1",      "position1",    "normal1",
                                        "texcoord0", "texcoord1",   "texcoord2",    "texcoord3",
                                        "texcoord4", "texcoord5",   "texcoord6",    "texcoord7"};

// The world matrices a program's arrays hold: as many as the profile lets indexed blending name,
// one for tweening (both positions go through the first) and for no weights, else one more than
// the weights.
unsigned WorldMatrixCount(const gl_pipeline_key_c& _key)
{
    if (_key.indexedBlend)
    {
        D3DCAPS9 caps;
        d3d9_profile::GetCaps(&caps);
        return caps.MaxVertexBlendMatrixIndex + 1;
    }
    if (_key.vertexBlend == D3DVBF_TWEENING || _key.vertexBlend == D3DVBF_0WEIGHTS)
        return 1;
    return _key.vertexBlend + 1;
}

std::string Number(unsigned _n)
{
    return std::to_string(_n);
}

unsigned LightCount(const gl_pipeline_key_c& _key)
{
    unsigned count = 0;
    while (count < 8 && _key.lights[count])
        ++count;
    return count;
}

bool Has(const gl_pipeline_key_c& _key, unsigned _location)
{
    return (_key.inputs >> _location) & 1u;
}

// The vertex's coordinate set as Direct3D widens it for a texture transform: a 1 after the last
// component it has, 0 past that.
std::string Widened(const std::string& _value, std::uint32_t _size)
{
    switch (_size)
    {
    case 1:
        return "vec4(" + _value + ".x, 1.0, 0.0, 0.0)";
    case 2:
        return "vec4(" + _value + ".xy, 1.0, 0.0)";
    case 3:
        return "vec4(" + _value + ".xyz, 1.0)";
    default:
        return _value;
    }
}

// The vertex stage's inputs, the values it hands the fragment stage and its uniforms; the light
// arrays only for the _lights lights it computes.
std::string VertexDeclarations(const gl_pipeline_key_c& _key, unsigned _lights)
{
    std::string s = "#version 330 core\n";
    s += "layout(location = 0) in vec4 inPosition;\n";
    s += "layout(location = 1) in vec4 inWeights;\n";
    s += "layout(location = 2) in vec4 inIndices;\n";
    s += "layout(location = 3) in vec3 inNormal;\n";
    s += "layout(location = 4) in vec4 inDiffuse;\n";
    s += "layout(location = 5) in vec4 inSpecular;\n";
    s += "layout(location = 6) in vec4 inPosition1;\n";
    s += "layout(location = 7) in vec3 inNormal1;\n";
    for (unsigned set = 0; set < 8; ++set)
        if (Has(_key, A_TEXCOORD + set))
            s += "layout(location = " + Number(A_TEXCOORD + set) + ") in vec4 inTexCoord" + Number(set) +
                 ";\n";
    const char* interpolation = _key.flat ? "flat " : "";
    s += std::string(interpolation) + "out vec4 oD0;\n";
    s += std::string(interpolation) + "out vec4 oD1;\n";
    s += "out float oFog;\n";
    for (unsigned stage = 0; stage < _key.stageCount; ++stage)
        s += "out vec4 oT" + Number(stage) + ";\n";
    s += "uniform mat4 uWorldView[" + Number(WorldMatrixCount(_key)) + "];\n";
    s += "uniform mat3 uNormal[" + Number(WorldMatrixCount(_key)) + "];\n";
    s += "uniform mat4 uProjection;\nuniform float uTween;\nuniform vec4 uAmbient;\nuniform vec4 "
         "uMaterial[4];\n"
         "uniform float uPower;\n";
    if (_lights)
    {
        const std::string n = "[" + Number(_lights) + "]";
        s += "uniform vec4 uLightDiffuse" + n + ";\nuniform vec4 uLightSpecular" + n +
             ";\nuniform vec4 uLightAmbient" + n + ";\nuniform vec3 uLightPosition" + n +
             ";\nuniform vec3 uLightDirection" + n + ";\nuniform vec4 uLightAttenuation" + n +
             ";\nuniform vec3 uLightSpot" + n + ";\n";
    }
    s += "uniform vec4 uFog;\nuniform mat4 uTextureMatrix[8];\nuniform vec4 uViewport;\nuniform vec2 "
         "uPixelOffset;\n"
         "uniform vec4 uPoint;\nuniform vec3 uPointScale;\n";
    return s;
}

// Pre-transformed vertices: screen position to clip space; P and N are left at the origin and 0.
std::string ScreenTransform()
{
    // Screen pixels with their centres on whole numbers, as Direct3D has them; OpenGL's pixel
    // centres are half a pixel further on.
    std::string s = "    float w = inPosition.w > 0.0 ? 1.0 / inPosition.w : 1.0;\n";
    s += "    vec2 ndc = (inPosition.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;\n";
    s += "    gl_Position = vec4(ndc.x * w, -ndc.y * w, inPosition.z * w, w);\n";
    s += "    vec3 N = vec3(0.0, 0.0, 0.0);\n    vec4 P = vec4(0.0, 0.0, 0.0, 1.0);\n";
    return s;
}

// Tweening: moves `position` and `normal` towards the second position and normal by uTween.
std::string Tweening(const gl_pipeline_key_c& _key)
{
    std::string s;
    if (Has(_key, A_POSITION1))
        s += "    position.xyz = mix(position.xyz, inPosition1.xyz, uTween);\n";
    if (Has(_key, A_NORMAL1) && Has(_key, A_NORMAL))
        s += "    normal = mix(normal, inNormal1, uTween);\n";
    return s;
}

// Vertex blending: declares P (camera space) and N from `position` and `normal` through the
// weighted world-view matrices.
std::string Blending(const gl_pipeline_key_c& _key)
{
    const unsigned blended = _key.vertexBlend == D3DVBF_TWEENING ? 0 : _key.vertexBlend;
    if (blended == 0 && !_key.indexedBlend)
        return "    vec4 P = uWorldView[0] * position;\n    vec3 N = uNormal[0] * normal;\n";
    // Direct3D's blending: each weight the state names comes from the vertex, the last matrix
    // takes what they leave over; indices pick the matrices when indexed.
    const unsigned matrices = (_key.vertexBlend == D3DVBF_0WEIGHTS ? 0 : blended) + 1;
    std::string s = "    vec4 P = vec4(0.0);\n    vec3 N = vec3(0.0);\n    float left = 1.0;\n";
    s += std::string("    vec4 index = ") +
         (_key.indicesNormalised ? "inIndices * 255.0 + 0.5" : "inIndices + 0.5") + ";\n";
    for (unsigned m = 0; m < matrices; ++m)
    {
        const std::string component(1, "xyzw"[m]);
        std::string weight = "left";
        if (m + 1 < matrices)
        {
            weight = "w" + Number(m);
            s += "    float " + weight + " = " +
                 (m < _key.weights ? "inWeights." + component : std::string("0.0")) + ";\n";
            s += "    left -= " + weight + ";\n";
        }
        const std::string matrix = _key.indexedBlend ? "int(index." + component + ")" : Number(m);
        s += "    P += " + weight + " * (uWorldView[" + matrix + "] * position);\n";
        s += "    N += " + weight + " * (uNormal[" + matrix + "] * normal);\n";
    }
    s += "    P /= P.w;\n";
    return s;
}

// Untransformed vertices: declares P and N in camera space (tweened or blended) and sets
// gl_Position.
std::string WorldTransform(const gl_pipeline_key_c& _key)
{
    std::string s = "    vec4 position = vec4(inPosition.xyz, 1.0);\n";
    s += "    vec3 normal = " + std::string(Has(_key, A_NORMAL) ? "inNormal" : "vec3(0.0)") + ";\n";
    if (_key.vertexBlend == D3DVBF_TWEENING)
        s += Tweening(_key);
    s += Blending(_key);
    if (_key.normalise)
        s += "    N = length(N) > 0.0 ? normalize(N) : N;\n";
    // Direct3D's pixel centres sit on whole screen coordinates, OpenGL's half a pixel on.
    s += "    gl_Position = uProjection * P;\n";
    s += "    gl_Position.xy += uPixelOffset * gl_Position.w;\n";
    return s;
}

// One light's share: adds to `ambient`, `diffuse` and `specular` for light _index of the key.
std::string LightTerm(const gl_pipeline_key_c& _key, unsigned _index)
{
    const std::string n = Number(_index);
    std::string s = "    {\n";
    if (_key.lights[_index] == D3DLIGHT_DIRECTIONAL)
        s += "        vec3 L = uLightDirection[" + n + "];\n        float factor = 1.0;\n";
    else
    {
        s += "        vec3 d = uLightPosition[" + n + "] - P.xyz;\n";
        s += "        float dist = length(d);\n";
        s += "        vec3 L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n";
        s += "        vec4 a = uLightAttenuation[" + n + "];\n";
        s += "        float factor = dist <= a.w ? 1.0 / max(a.x + a.y * dist + a.z * dist * dist, "
             "1e-20) "
             ": 0.0;\n";
        if (_key.lights[_index] == D3DLIGHT_SPOT)
        {
            // Full inside the inner cone, nothing outside the outer one, the falloff power of the
            // way between.
            s += "        vec3 spot = uLightSpot[" + n + "];\n";
            s += "        float rho = dot(-L, uLightDirection[" + n + "]);\n";
            s += "        factor *= rho > spot.x ? 1.0 : rho <= spot.y ? 0.0 : "
                 "pow(max((rho - spot.y) / max(spot.x - spot.y, 1e-20), 0.0), spot.z);\n";
        }
    }
    s += "        ambient += factor * uLightAmbient[" + n + "].rgb;\n";
    s += "        float NdotL = dot(N, L);\n";
    s += "        if (NdotL > 0.0)\n        {\n";
    s += "            diffuse += factor * NdotL * uLightDiffuse[" + n + "].rgb;\n";
    if (_key.specular)
    {
        s += "            vec3 H = normalize(toViewer + L);\n";
        s += "            float NdotH = max(dot(N, H), 0.0);\n";
        s += "            if (uPower > 0.0 && NdotH > 0.0)\n";
        s += "                specular += factor * pow(NdotH, uPower) * uLightSpecular[" + n + "].rgb;\n";
    }
    s += "        }\n    }\n";
    return s;
}

// Colours: oD0 and oD1 lit by Direct3D's lighting from the first _lights lights, or the vertex's
// own colours when lighting is off (or the vertices are pre-transformed).
std::string Lighting(const gl_pipeline_key_c& _key, unsigned _lights)
{
    if (!_key.lighting || _key.pretransformed)
        return "    oD0 = diffuseIn;\n    oD1 = specularIn;\n";
    // Material colours from the material or, with colour vertex on, from the vertex colour the
    // source names when the vertex has it.
    const char* const names[4] = {"matDiffuse", "matSpecular", "matAmbient", "matEmissive"};
    const int materialIndex[4] = {0, 2, 1, 3};
    std::string s;
    for (int k = 0; k < 4; ++k)
    {
        std::string value = "uMaterial[" + Number(unsigned(materialIndex[k])) + "]";
        if (_key.colourVertex && _key.sources[k] == D3DMCS_COLOR1 && Has(_key, A_DIFFUSE))
            value = "inDiffuse";
        else if (_key.colourVertex && _key.sources[k] == D3DMCS_COLOR2 && Has(_key, A_SPECULAR))
            value = "inSpecular";
        s += "    vec4 " + std::string(names[k]) + " = " + value + ";\n";
    }
    s += "    vec3 ambient = uAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = "
         "vec3(0.0);\n";
    for (unsigned i = 0; i < _lights; ++i)
        s += LightTerm(_key, i);
    s += "    oD0 = clamp(vec4(matEmissive.rgb + matAmbient.rgb * ambient + matDiffuse.rgb * diffuse, "
         "matDiffuse.a), 0.0, 1.0);\n";
    s += "    oD1 = clamp(vec4(matSpecular.rgb * specular, specularIn.a), 0.0, 1.0);\n";
    return s;
}

// Fog: oFog, 1 keeps the colour and 0 gives the fog colour; from the specular alpha, the depth
// or range by the fog mode, or 1 without fog.
std::string Fog(const gl_pipeline_key_c& _key)
{
    if (_key.fog == 4 || (_key.fog && _key.pretransformed))
        return std::string("    oFog = ") + (Has(_key, A_SPECULAR) ? "inSpecular.a" : "1.0") + ";\n";
    if (!_key.fog)
        return "    oFog = 1.0;\n";
    std::string s =
        std::string("    float depth = ") + (_key.rangeFog ? "length(P.xyz)" : "abs(P.z)") + ";\n";
    if (_key.fog == D3DFOG_LINEAR)
        s += "    oFog = uFog.y != uFog.x ? (uFog.y - depth) / (uFog.y - uFog.x) : (depth < uFog.y ? 1.0 "
             ": "
             "0.0);\n";
    else if (_key.fog == D3DFOG_EXP)
        s += "    oFog = exp(-uFog.z * depth);\n";
    else
        s += "    oFog = exp(-(uFog.z * depth) * (uFog.z * depth));\n";
    s += "    oFog = clamp(oFog, 0.0, 1.0);\n";
    return s;
}

// Texture coordinates: oT<_stage> from the vertex's set or the generation mode the stage names,
// through its texture transform when it has one.
std::string TextureCoordinates(const gl_pipeline_key_c& _key, unsigned _stage)
{
    const gl_stage_key_c& k = _key.stages[_stage];
    const std::string n = Number(_stage);
    const DWORD generation = k.coordinates & 0xFFFF0000u;
    const unsigned set = std::min(k.coordinates & 0xFFFFu, 7u);
    std::string s, coordinate;
    std::uint32_t size = 3;
    if (generation == D3DTSS_TCI_CAMERASPACENORMAL)
        coordinate = "vec4(N, 1.0)";
    else if (generation == D3DTSS_TCI_CAMERASPACEPOSITION)
        coordinate = "vec4(P.xyz, 1.0)";
    else if (generation == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
        coordinate = "vec4(reflect(-toViewer, N), 1.0)";
    else if (generation == D3DTSS_TCI_SPHEREMAP)
    {
        s += "    vec3 R" + n + " = reflect(-toViewer, N);\n";
        s += "    float m" + n + " = 2.0 * sqrt(R" + n + ".x * R" + n + ".x + R" + n + ".y * R" + n +
             ".y + (R" + n + ".z - 1.0) * (R" + n + ".z - 1.0));\n";
        coordinate = "vec4(R" + n + ".xy / max(m" + n + ", 1e-20) + 0.5, 0.0, 1.0)";
        size = 2;
    }
    else if (Has(_key, A_TEXCOORD + set))
    {
        coordinate = "inTexCoord" + Number(set);
        size = k.coordinateSize;
    }
    else
    {
        coordinate = "vec4(0.0, 0.0, 0.0, 1.0)";
        size = 4;
    }
    const DWORD count = k.transform & 0xFF;
    if (count < D3DTTFF_COUNT1 || count > D3DTTFF_COUNT4)
        return s + "    oT" + n + " = " + coordinate + ";\n";
    s += "    oT" + n + " = uTextureMatrix[" + n + "] * " + Widened(coordinate, size) + ";\n";
    if (k.transform & D3DTTFF_PROJECTED)
    {
        const std::string last(1, "xyzw"[count - 1]);
        s += "    oT" + n + " /= oT" + n + "." + last + " != 0.0 ? oT" + n + "." + last + " : 1.0;\n";
    }
    return s;
}

// Point size: gl_PointSize from the point size, scaled by distance when point scaling is on,
// within the minimum and maximum; nothing when the draw is not of points.
std::string PointSize(const gl_pipeline_key_c& _key)
{
    if (!_key.points)
        return std::string();
    std::string s = "    float size = uPoint.x;\n";
    if (_key.pointScale && !_key.pretransformed)
    {
        s += "    float distance = length(P.xyz);\n";
        s += "    size = uViewport.w * size * inversesqrt(max(uPointScale.x + uPointScale.y * distance + "
             "uPointScale.z * distance * distance, 1e-20));\n";
    }
    s += "    gl_PointSize = clamp(size, uPoint.y, uPoint.z);\n";
    return s;
}

// The vertex stage of the fixed-function pipeline, for untransformed or pre-transformed vertices:
// the stages above in the order the values they declare are needed.
std::string FixedVertexSource(const gl_pipeline_key_c& _key)
{
    const unsigned lights = _key.lighting && !_key.pretransformed ? LightCount(_key) : 0;
    std::string s = VertexDeclarations(_key, lights);
    s += "void main()\n{\n";
    s += "    vec4 diffuseIn = " + std::string(Has(_key, A_DIFFUSE) ? "inDiffuse" : "vec4(1.0)") + ";\n";
    s += "    vec4 specularIn = " + std::string(Has(_key, A_SPECULAR) ? "inSpecular" : "vec4(0.0)") + ";\n";
    s += _key.pretransformed ? ScreenTransform() : WorldTransform(_key);
    s += std::string("    vec3 toViewer = ") +
         (_key.localViewer ? "length(P.xyz) > 0.0 ? -normalize(P.xyz) : vec3(0.0, 0.0, -1.0)"
                           : "vec3(0.0, 0.0, -1.0)") +
         ";\n";
    s += Lighting(_key, lights);
    s += Fog(_key);
    for (unsigned stage = 0; stage < _key.stageCount; ++stage)
        s += TextureCoordinates(_key, stage);
    s += PointSize(_key);
    s += "}\n";
    return s;
}

// One argument of a stage, with its modifiers.
std::string Argument(std::uint32_t _argument, unsigned _stage)
{
    std::string value;
    switch (_argument & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
        value = "diffuse";
        break;
    case D3DTA_CURRENT:
        value = "current";
        break;
    case D3DTA_TEXTURE:
        value = "t" + Number(_stage);
        break;
    case D3DTA_TFACTOR:
        value = "uTextureFactor";
        break;
    case D3DTA_SPECULAR:
        value = "specular";
        break;
    case D3DTA_TEMP:
        value = "temp";
        break;
    case D3DTA_CONSTANT:
        value = "uStageConstant[" + Number(_stage) + "]";
        break;
    default:
        value = "current";
        break;
    }
    if (_argument & D3DTA_ALPHAREPLICATE)
        value = "vec4(" + value + ".a)";
    if (_argument & D3DTA_COMPLEMENT)
        value = "(1.0 - " + value + ")";
    return value;
}

// The value of a stage operation on full colours; the caller takes the channels it is for.
std::string Operation(std::uint32_t _op, const std::uint32_t _args[3], unsigned _stage)
{
    const std::string a1 = Argument(_args[0], _stage), a2 = Argument(_args[1], _stage),
                      a0 = Argument(_args[2], _stage);
    const std::string t = "t" + Number(_stage);
    switch (_op)
    {
    case D3DTOP_SELECTARG1:
    case D3DTOP_PREMODULATE:
        return a1;
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
        return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X:
        return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD:
        return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
        return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
        return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT:
        return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
        return a1 + " + " + a2 + " * (1.0 - " + a1 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", uTextureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
        return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return a1 + " + " + a1 + ".a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return a1 + " * " + a2 + " + " + a1 + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "(1.0 - " + a1 + ") * " + a2 + " + " + a1 + ".a";
    case D3DTOP_DOTPRODUCT3:
        return "vec4(dot((" + a1 + ".rgb - 0.5) * 2.0, (" + a2 + ".rgb - 0.5) * 2.0))";
    case D3DTOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE:
    default:
        return "current";
    }
}

// Whether the fragment stage receives interface value _bit (as in programOutputs): what a vertex
// program leaves out takes its default.
bool Written(const gl_pipeline_key_c& _key, unsigned _bit)
{
    return !_key.vertexProgram || ((_key.programOutputs >> _bit) & 1u);
}

// The coordinate set stage _stage reads: its own from the generated vertex stage, the one its
// coordinate index names from a program.
unsigned CoordinateSet(const gl_pipeline_key_c& _key, unsigned _stage)
{
    return _key.vertexProgram ? std::min(_key.stages[_stage].coordinates & 7u, 7u) : _stage;
}

// The fragment stage's inputs, samplers, uniforms and colour outputs.
std::string FragmentDeclarations(const gl_pipeline_key_c& _key)
{
    std::string s = "#version 330 core\n";
    const char* interpolation = _key.flat && !_key.vertexProgram ? "flat " : "";
    if (Written(_key, 0))
        s += std::string(interpolation) + "in vec4 oD0;\n";
    if (Written(_key, 1))
        s += std::string(interpolation) + "in vec4 oD1;\n";
    if (Written(_key, 2))
        s += "in float oFog;\n";
    bool declared[8] = {};
    for (unsigned stage = 0; stage < _key.stageCount; ++stage)
    {
        const unsigned n = CoordinateSet(_key, stage);
        if (_key.stages[stage].texture && !declared[n] && Written(_key, 8 + n))
        {
            s += "in vec4 oT" + Number(n) + ";\n";
            declared[n] = true;
        }
    }
    for (unsigned stage = 0; stage < _key.stageCount; ++stage)
        if (_key.stages[stage].texture)
            s += std::string("uniform ") + (_key.stages[stage].texture == 2 ? "samplerCube" : "sampler2D") +
                 " sampler" + Number(stage) + ";\n";
    s += "uniform vec4 uTextureFactor;\nuniform vec4 uStageConstant[8];\nuniform vec4 uBump[8];\n"
         "uniform vec4 uFogColour;\nuniform float uAlphaReference;\n";
    for (unsigned target = 0; target < 4; ++target)
        s += "layout(location = " + Number(target) + ") out vec4 oC" + Number(target) + ";\n";
    return s;
}

// One texture stage: declares t<_stage> (its texture's sample, moved by the previous stage's bump
// map, or white) and combines it into `current` or `temp` as the stage's operations say.
std::string TextureStage(const gl_pipeline_key_c& _key, unsigned _stage)
{
    const gl_stage_key_c& k = _key.stages[_stage];
    const std::string n = Number(_stage);
    std::string s;
    if (k.texture)
    {
        const unsigned set = CoordinateSet(_key, _stage);
        std::string coordinate =
            Written(_key, 8 + set) ? "oT" + Number(set) : std::string("vec4(0.0, 0.0, 0.0, 1.0)");
        if (_key.pointSprite)
            coordinate = "vec4(gl_PointCoord, 0.0, 1.0)";
        if (_stage > 0 && (_key.stages[_stage - 1].colourOp == D3DTOP_BUMPENVMAP ||
                           _key.stages[_stage - 1].colourOp == D3DTOP_BUMPENVMAPLUMINANCE))
        {
            // The previous stage's texture holds the offsets du, dv as it samples them (a signed
            // format such as V8U8 gives -1..1), turned by its bump matrix.
            const std::string p = Number(_stage - 1);
            s += "    vec2 bump" + n + " = t" + p + ".rg;\n";
            coordinate = "vec4(" + coordinate + ".xy + vec2(uBump[" + p + "].x * bump" + n + ".x + uBump[" +
                         p + "].z * bump" + n + ".y, uBump[" + p + "].y * bump" + n + ".x + uBump[" + p +
                         "].w * bump" + n + ".y), " + coordinate + ".zw)";
        }
        s += "    vec4 t" + n + " = texture(sampler" + n + ", " + coordinate +
             (k.texture == 2 ? ".xyz" : ".xy") + ");\n";
    }
    else
        s += "    vec4 t" + n + " = vec4(1.0);\n";
    const std::string target = k.result == D3DTA_TEMP ? "temp" : "current";
    s += "    {\n";
    s += "        vec3 rgb = clamp((" + Operation(k.colourOp, k.colourArgs, _stage) + ").rgb, 0.0, 1.0);\n";
    if (k.alphaOp == D3DTOP_DISABLE)
        s += "        float a = current.a;\n";
    else
        s += "        float a = clamp((" + Operation(k.alphaOp, k.alphaArgs, _stage) + ").a, 0.0, 1.0);\n";
    s += "        " + target + " = vec4(rgb, a);\n    }\n";
    return s;
}

// The stages' result to the render targets: specular added, fog mixed in, the alpha test.
std::string FragmentOutput(const gl_pipeline_key_c& _key)
{
    std::string s = "    vec4 colour = current;\n";
    if (_key.specular)
        s += "    colour.rgb = min(colour.rgb + specular.rgb, 1.0);\n";
    if (_key.fog && Written(_key, 2))
        s += "    colour.rgb = mix(uFogColour.rgb, colour.rgb, clamp(oFog, 0.0, 1.0));\n";
    if (_key.alphaFunction)
    {
        // Direct3D compares the alpha as an 8-bit value against the 8-bit reference.
        const char* comparisons[9] = {"",      "false",  "a < r",  "a == r", "a <= r",
                                      "a > r", "a != r", "a >= r", "true"};
        s += "    float a = floor(colour.a * 255.0 + 0.5);\n    float r = uAlphaReference;\n";
        s += "    if (!(" + std::string(comparisons[std::min(_key.alphaFunction, 8u)]) +
             "))\n        discard;\n";
    }
    for (unsigned target = 0; target < 4; ++target)
        s += "    oC" + Number(target) + " = colour;\n";
    return s;
}

// The fragment stage of the fixed-function pipeline: the texture stages in turn, then the output.
std::string FixedFragmentSource(const gl_pipeline_key_c& _key)
{
    std::string s = FragmentDeclarations(_key);
    s += "void main()\n{\n";
    s += std::string("    vec4 diffuse = ") + (Written(_key, 0) ? "oD0" : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 specular = ") + (Written(_key, 1) ? "oD1" : "vec4(0.0)") + ";\n";
    s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n";
    for (unsigned stage = 0; stage < _key.stageCount; ++stage)
        s += TextureStage(_key, stage);
    s += FragmentOutput(_key);
    s += "}\n";
    return s;
}

// A 4 x 4 matrix in OpenGL's column order; a D3DMATRIX's rows are the columns OpenGL reads, and
// `M * v` in GLSL is then Direct3D's v * M.
void Multiply(const D3DMATRIX& _a, const D3DMATRIX& _b, D3DMATRIX& _out)
{
    D3DMATRIX out = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = _a.m[r][0] * _b.m[0][c] + _a.m[r][1] * _b.m[1][c] + _a.m[r][2] * _b.m[2][c] +
                          _a.m[r][3] * _b.m[3][c];
    _out = out;
}

// The matrix normals go through: the inverse transpose of the upper 3 x 3 (as OpenGL's mat3
// columns, so that `M * n` is Direct3D's n * inverse transpose).
void NormalMatrix(const D3DMATRIX& _m, float _out[9])
{
    const float a = _m._11, b = _m._12, c = _m._13, d = _m._21, e = _m._22, f = _m._23, g = _m._31,
                h = _m._32, i = _m._33;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-30f)
        det = 1.0f;
    // n * transpose(inverse) in Direct3D's rows is inverse * n in OpenGL's columns: element (r, c)
    // of the inverse is cofactor (c, r) over the determinant.
    const float cofactor[3][3] = {{A, B, C}, {D, E, F}, {G, H, I}};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            _out[col * 3 + row] = cofactor[col][row] / det;
}

void SetColour(int _location, const D3DCOLORVALUE& _c)
{
    if (_location >= 0)
        glUniform4f(_location, _c.r, _c.g, _c.b, _c.a);
}

void SetPacked(int _location, DWORD _c)
{
    if (_location >= 0)
        glUniform4f(_location, float((_c >> 16) & 0xFF) / 255.0f, float((_c >> 8) & 0xFF) / 255.0f,
                    float(_c & 0xFF) / 255.0f, float(_c >> 24) / 255.0f);
}

unsigned ArraySize(GLuint _program, const char* _name)
{
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    const std::string element = std::string(_name) + "[0]";
    for (GLint i = 0; i < count; ++i)
    {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(_program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        if (element == name || std::string(_name) == name)
            return unsigned(size);
    }
    return 0;
}
// The world-view matrices (with their normal matrices) the program's arrays hold, the projection
// and the tween factor.
void LoadTransforms(const gl_pipeline_program_c& _program, const d3d9_state_record_c& _state,
                    const D3DMATRIX& _view)
{
    const int* u = _program.uniforms;
    if (u[U_WORLD_VIEW] >= 0 || u[U_NORMAL] >= 0)
    {
        std::vector<D3DMATRIX> worldViews(_program.worldCount);
        std::vector<float> normals(size_t(_program.worldCount) * 9);
        for (unsigned i = 0; i < _program.worldCount; ++i)
        {
            D3DMATRIX world;
            _state.GetTransform(D3DTS_WORLDMATRIX(i), &world);
            Multiply(world, _view, worldViews[i]);
            NormalMatrix(worldViews[i], &normals[size_t(i) * 9]);
        }
        if (u[U_WORLD_VIEW] >= 0)
            glUniformMatrix4fv(u[U_WORLD_VIEW], GLsizei(_program.worldCount), GL_FALSE,
                               &worldViews[0].m[0][0]);
        if (u[U_NORMAL] >= 0)
            glUniformMatrix3fv(u[U_NORMAL], GLsizei(_program.worldCount), GL_FALSE, normals.data());
    }
    if (u[U_PROJECTION] >= 0)
    {
        D3DMATRIX projection;
        _state.GetTransform(D3DTS_PROJECTION, &projection);
        glUniformMatrix4fv(u[U_PROJECTION], 1, GL_FALSE, &projection.m[0][0]);
    }
    if (u[U_TWEEN] >= 0)
        glUniform1f(u[U_TWEEN], D3DDWORDToFloat(_state.RenderStates()[D3DRS_TWEENFACTOR]));
}

// The ambient light and the material's colours and power.
void LoadMaterial(const int* _u, const d3d9_state_record_c& _state)
{
    SetPacked(_u[U_AMBIENT], _state.RenderStates()[D3DRS_AMBIENT]);
    if (_u[U_MATERIAL] < 0 && _u[U_POWER] < 0)
        return;
    D3DMATERIAL9 material;
    _state.GetMaterial(&material);
    if (_u[U_MATERIAL] >= 0)
    {
        const D3DCOLORVALUE colours[4] = {material.Diffuse, material.Ambient, material.Specular,
                                          material.Emissive};
        glUniform4fv(_u[U_MATERIAL], 4, &colours[0].r);
    }
    if (_u[U_POWER] >= 0)
        glUniform1f(_u[U_POWER], material.Power);
}

// The enabled lights in index order, in camera space, into the slots the key gives them.
void LoadLights(const int* _u, const gl_pipeline_key_c& _key, const d3d9_state_record_c& _state,
                const D3DMATRIX& _view)
{
    // Linking keeps only the light uniforms the stages read: one that reads only the specular
    // colour still needs each light's direction, position and attenuation.
    const bool anyLightUniform = _u[U_LIGHT_DIFFUSE] >= 0 || _u[U_LIGHT_SPECULAR] >= 0 ||
                                 _u[U_LIGHT_AMBIENT] >= 0 || _u[U_LIGHT_POSITION] >= 0 ||
                                 _u[U_LIGHT_DIRECTION] >= 0 || _u[U_LIGHT_ATTENUATION] >= 0 ||
                                 _u[U_LIGHT_SPOT] >= 0;
    if (!anyLightUniform)
        return;
    const D3DMATRIX& view = _view;
    unsigned slot = 0;
    for (DWORD index = 0; index < 64 && slot < 8 && _key.lights[slot]; ++index)
    {
        BOOL enabled = FALSE;
        if (FAILED(_state.GetLightEnable(index, &enabled)) || !enabled)
            continue;
        D3DLIGHT9 light;
        _state.GetLight(index, &light);
        const int n = int(slot);
        SetColour(_u[U_LIGHT_DIFFUSE] >= 0 ? _u[U_LIGHT_DIFFUSE] + n : -1, light.Diffuse);
        SetColour(_u[U_LIGHT_SPECULAR] >= 0 ? _u[U_LIGHT_SPECULAR] + n : -1, light.Specular);
        SetColour(_u[U_LIGHT_AMBIENT] >= 0 ? _u[U_LIGHT_AMBIENT] + n : -1, light.Ambient);
        const D3DVECTOR& p = light.Position;
        const float position[3] = {p.x * view._11 + p.y * view._21 + p.z * view._31 + view._41,
                                   p.x * view._12 + p.y * view._22 + p.z * view._32 + view._42,
                                   p.x * view._13 + p.y * view._23 + p.z * view._33 + view._43};
        const D3DVECTOR& d = light.Direction;
        float direction[3] = {d.x * view._11 + d.y * view._21 + d.z * view._31,
                              d.x * view._12 + d.y * view._22 + d.z * view._32,
                              d.x * view._13 + d.y * view._23 + d.z * view._33};
        float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                 direction[2] * direction[2]);
        if (length <= 0.0f)
            length = 1.0f;
        // A directional light shines along its direction: the way to the light is against it. A
        // spot light keeps its direction for the cone test.
        const float sign = light.Type == D3DLIGHT_DIRECTIONAL ? -1.0f : 1.0f;
        for (float& component : direction)
            component *= sign / length;
        if (_u[U_LIGHT_POSITION] >= 0)
            glUniform3fv(_u[U_LIGHT_POSITION] + n, 1, position);
        if (_u[U_LIGHT_DIRECTION] >= 0)
            glUniform3fv(_u[U_LIGHT_DIRECTION] + n, 1, direction);
        if (_u[U_LIGHT_ATTENUATION] >= 0)
            glUniform4f(_u[U_LIGHT_ATTENUATION] + n, light.Attenuation0, light.Attenuation1,
                        light.Attenuation2, light.Range);
        if (_u[U_LIGHT_SPOT] >= 0)
            glUniform3f(_u[U_LIGHT_SPOT] + n, std::cos(light.Theta * 0.5f), std::cos(light.Phi * 0.5f),
                        light.Falloff);
        ++slot;
    }
}

// The fog's start, end and density, and its colour.
void LoadFog(const int* _u, const d3d9_state_record_c& _state)
{
    const DWORD* rs = _state.RenderStates();
    if (_u[U_FOG] >= 0)
        glUniform4f(_u[U_FOG], D3DDWORDToFloat(rs[D3DRS_FOGSTART]), D3DDWORDToFloat(rs[D3DRS_FOGEND]),
                    D3DDWORDToFloat(rs[D3DRS_FOGDENSITY]), 0.0f);
    SetPacked(_u[U_FOG_COLOUR], rs[D3DRS_FOGCOLOR]);
}

// What the texture stages read: their texture matrices, the texture factor, each stage's constant
// colour and bump matrix.
void LoadStages(const int* _u, const d3d9_state_record_c& _state)
{
    if (_u[U_TEXTURE_MATRIX] >= 0)
    {
        D3DMATRIX matrices[8];
        for (DWORD stage = 0; stage < 8; ++stage)
            _state.GetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &matrices[stage]);
        glUniformMatrix4fv(_u[U_TEXTURE_MATRIX], 8, GL_FALSE, &matrices[0].m[0][0]);
    }
    SetPacked(_u[U_TEXTURE_FACTOR], _state.RenderStates()[D3DRS_TEXTUREFACTOR]);
    if (_u[U_STAGE_CONSTANT] < 0 && _u[U_BUMP] < 0)
        return;
    float constants[32], bump[32];
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        DWORD value = 0;
        _state.GetTextureStageState(stage, D3DTSS_CONSTANT, &value);
        constants[stage * 4] = float((value >> 16) & 0xFF) / 255.0f;
        constants[stage * 4 + 1] = float((value >> 8) & 0xFF) / 255.0f;
        constants[stage * 4 + 2] = float(value & 0xFF) / 255.0f;
        constants[stage * 4 + 3] = float(value >> 24) / 255.0f;
        const D3DTEXTURESTAGESTATETYPE entries[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01,
                                                     D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11};
        for (int k = 0; k < 4; ++k)
        {
            _state.GetTextureStageState(stage, entries[k], &value);
            bump[stage * 4 + DWORD(k)] = D3DDWORDToFloat(value);
        }
    }
    if (_u[U_STAGE_CONSTANT] >= 0)
        glUniform4fv(_u[U_STAGE_CONSTANT], 8, constants);
    if (_u[U_BUMP] >= 0)
        glUniform4fv(_u[U_BUMP], 8, bump);
}

// What depends on the screen: the alpha reference, the viewport and the half-pixel offset, the
// point size and its scaling.
void LoadScreen(const int* _u, const gl_pipeline_state_c& _state)
{
    const DWORD* rs = _state.state->RenderStates();
    const D3DVIEWPORT9& viewport = _state.viewport;
    if (_u[U_ALPHA_REFERENCE] >= 0)
        glUniform1f(_u[U_ALPHA_REFERENCE], float(rs[D3DRS_ALPHAREF] & 0xFF));
    if (_u[U_VIEWPORT] >= 0)
        glUniform4f(_u[U_VIEWPORT], float(viewport.X), float(viewport.Y),
                    float(std::max<DWORD>(viewport.Width, 1)), float(std::max<DWORD>(viewport.Height, 1)));
    if (_u[U_PIXEL_OFFSET] >= 0)
        glUniform2f(_u[U_PIXEL_OFFSET], 1.0f / float(std::max<DWORD>(viewport.Width, 1)),
                    -1.0f / float(std::max<DWORD>(viewport.Height, 1)));
    if (_u[U_POINT] >= 0)
        glUniform4f(_u[U_POINT], D3DDWORDToFloat(rs[D3DRS_POINTSIZE]),
                    D3DDWORDToFloat(rs[D3DRS_POINTSIZE_MIN]), D3DDWORDToFloat(rs[D3DRS_POINTSIZE_MAX]), 0.0f);
    if (_u[U_POINT_SCALE] >= 0)
        glUniform3f(_u[U_POINT_SCALE], D3DDWORDToFloat(rs[D3DRS_POINTSCALE_A]),
                    D3DDWORDToFloat(rs[D3DRS_POINTSCALE_B]), D3DDWORDToFloat(rs[D3DRS_POINTSCALE_C]));
}

// The constant registers a bound vertex or pixel program declares.
void LoadProgramConstants(const gl_pipeline_program_c& _program, const d3d9_state_record_c& _state)
{
    const int* u = _program.uniforms;
    if (u[U_CONSTANTS] >= 0 && _program.constantCount)
    {
        std::vector<float> constants(size_t(_program.constantCount) * 4);
        _state.GetVertexConstants(0, constants.data(), _program.constantCount);
        glUniform4fv(u[U_CONSTANTS], GLsizei(_program.constantCount), constants.data());
    }
    if (u[U_PIXEL_CONSTANTS] >= 0 && _program.pixelConstantCount)
    {
        std::vector<float> constants(size_t(_program.pixelConstantCount) * 4);
        _state.GetPixelConstants(0, constants.data(), _program.pixelConstantCount);
        glUniform4fv(u[U_PIXEL_CONSTANTS], GLsizei(_program.pixelConstantCount), constants.data());
    }
}
} // namespace

std::string GLVertexProgramSource(const char* _source)
{
    // The program's own main becomes a function the added main calls before it moves the
    // position by half a pixel, as the generated vertex stage does.
    std::string source = _source;
    const std::string entry = "void main()";
    const size_t at = source.find(entry);
    if (at == std::string::npos || source.find(entry, at + 1) != std::string::npos)
        return source;
    source.replace(at, entry.size(), "void programMain()");
    source += "\nuniform vec2 uPixelOffset;\nvoid main()\n{\n    programMain();\n"
              "    gl_Position.xy += uPixelOffset * gl_Position.w;\n}\n";
    return source;
}

unsigned GLCompileShader(bool _vertex, const char* _source, const char* _what)
{
    const GLuint shader = glCreateShader(_vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &_source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "%s did not compile: %s\n", _what, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

std::uint32_t GLProgramOutputs(const char* _source)
{
    std::uint32_t outputs = 0;
    if (!_source)
        return 0;
    const std::string source = _source;
    // A whole identifier: no letter, digit or underscore on either side.
    auto word = [](char _c) { return std::isalnum(static_cast<unsigned char>(_c)) || _c == '_'; };
    auto has = [&](const std::string& _name)
    {
        for (size_t at = source.find(_name); at != std::string::npos; at = source.find(_name, at + 1))
            if ((at == 0 || !word(source[at - 1])) &&
                (at + _name.size() >= source.size() || !word(source[at + _name.size()])))
                return true;
        return false;
    };
    if (has("oD0"))
        outputs |= 1u;
    if (has("oD1"))
        outputs |= 2u;
    if (has("oFog"))
        outputs |= 4u;
    for (unsigned n = 0; n < 8; ++n)
        if (has("oT" + Number(n)))
            outputs |= 1u << (8 + n);
    if (has("gl_PointSize"))
        outputs |= 1u << 16;
    return outputs;
}

std::string gl_pipeline_c::VertexSource(const gl_pipeline_key_c& _key)
{
    return _key.vertexProgram ? std::string() : FixedVertexSource(_key);
}

std::string gl_pipeline_c::FragmentSource(const gl_pipeline_key_c& _key)
{
    return _key.pixelProgram ? std::string() : FixedFragmentSource(_key);
}

void gl_pipeline_c::Release()
{
    for (auto& entry : programs)
        glDeleteProgram(entry.second.name);
    programs.clear();
}

gl_pipeline_program_c* gl_pipeline_c::Program(const gl_pipeline_key_c& _key,
                                              const gl_program_shader_c* _vertex,
                                              const gl_program_shader_c* _pixel)
{
    const std::string bytes(reinterpret_cast<const char*>(&_key), sizeof _key);
    auto found = programs.find(bytes);
    if (found != programs.end())
        return found->second.name ? &found->second : nullptr;

    ++variants;
    gl_pipeline_program_c made;
    const GLuint program = glCreateProgram();
    GLuint vertex = 0, fragment = 0;
    if (_vertex)
        glAttachShader(program, _vertex->shader);
    else if ((vertex = GLCompileShader(true, FixedVertexSource(_key).c_str(), "Generated vertex stage")) != 0)
        glAttachShader(program, vertex);
    if (_pixel)
        glAttachShader(program, _pixel->shader);
    else if ((fragment =
                  GLCompileShader(false, FixedFragmentSource(_key).c_str(), "Generated fragment stage")) != 0)
        glAttachShader(program, fragment);
    for (GLuint location = 0; location < 16; ++location)
        glBindAttribLocation(program, location, attributeNames[location]);
    for (GLuint target = 0; target < 4; ++target)
    {
        const std::string name = "oC" + Number(target);
        glBindFragDataLocation(program, target, name.c_str());
    }
    glLinkProgram(program);
    if (vertex)
        glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE || ((!_vertex && !vertex) || (!_pixel && !fragment)))
    {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "Pipeline program did not link: %s\n", log);
        glDeleteProgram(program);
        programs.emplace(bytes, made);
        return nullptr;
    }
    made.name = program;
    for (int u = 0; u < U_COUNT; ++u)
        made.uniforms[u] = glGetUniformLocation(program, uniformNames[u]);
    made.worldCount = WorldMatrixCount(_key);
    made.constantCount = std::min(ArraySize(program, "c"), d3d9_state_record_c::vertexRegisters);
    made.pixelConstantCount = std::min(ArraySize(program, "pc"), d3d9_state_record_c::pixelRegisters);
    glUseProgram(program);
    // Sampler n reads texture unit n: the generated stage's "sampler<n>", a program's named
    // sampler or "s<n>".
    for (GLint unit = 0; unit < GLint(d3d9_state_record_c::samplerCount); ++unit)
    {
        const std::string generated = "sampler" + std::to_string(unit), plain = "s" + std::to_string(unit);
        for (const std::string& name : {generated, plain})
        {
            const GLint location = glGetUniformLocation(program, name.c_str());
            if (location >= 0)
                glUniform1i(location, unit);
        }
    }
    if (_pixel && _pixel->program)
        for (UINT i = 0; i < _pixel->program->SamplerCount; ++i)
        {
            const D3DPROGRAM_SAMPLER& sampler = _pixel->program->Samplers[i];
            const GLint location = sampler.Name ? glGetUniformLocation(program, sampler.Name) : -1;
            if (location >= 0)
                glUniform1i(location, GLint(sampler.Index));
        }
    auto placed = programs.emplace(bytes, made);
    return &placed.first->second;
}

void gl_pipeline_c::LoadUniforms(gl_pipeline_program_c& _program, const gl_pipeline_key_c& _key,
                                 const gl_pipeline_state_c& _state)
{
    bool stale[GL_UNIFORM_GROUP_COUNT];
    for (unsigned group = 0; group < GL_UNIFORM_GROUP_COUNT; ++group)
    {
        stale[group] = _program.loaded[group] != _state.changes[group];
        _program.loaded[group] = _state.changes[group];
    }
    const d3d9_state_record_c& state = *_state.state;
    D3DMATRIX view;
    if (stale[GL_UNIFORM_GROUP_TRANSFORMS] || stale[GL_UNIFORM_GROUP_LIGHTS])
        state.GetTransform(D3DTS_VIEW, &view);
    if (stale[GL_UNIFORM_GROUP_TRANSFORMS])
        LoadTransforms(_program, state, view);
    if (stale[GL_UNIFORM_GROUP_MATERIAL])
        LoadMaterial(_program.uniforms, state);
    if (stale[GL_UNIFORM_GROUP_LIGHTS])
        LoadLights(_program.uniforms, _key, state, view);
    if (stale[GL_UNIFORM_GROUP_FOG])
        LoadFog(_program.uniforms, state);
    if (stale[GL_UNIFORM_GROUP_STAGES])
        LoadStages(_program.uniforms, state);
    if (stale[GL_UNIFORM_GROUP_SCREEN])
        LoadScreen(_program.uniforms, _state);
    if (stale[GL_UNIFORM_GROUP_CONSTANTS])
        LoadProgramConstants(_program, state);
}
