// The GLSL of the GL back end: one vertex and one fragment shader, specialised per variant by the
// preprocessor so that a batch's program holds only the steps its vertices and blend mode use.
#include "platform/graphics/gl_shaders.h"

#include <bit>

namespace tarn {

namespace {

// Each varying is declared and written only under the same define the fragment stage uses to read
// it. The position maps target pixels to clip space: x 320 on a 640-wide target gives 320 / 640 *
// 2 - 1 = 0, the centre.
const char* kVertexBody = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aRegion;
layout(location = 4) in vec2 aUv2;
layout(location = 5) in vec4 aParams;
uniform vec2 uTarget;
out vec2 vUv;
out vec4 vColor;
#if HAS_TILED
flat out vec4 vRegion;
#endif
#if HAS_MASKED
out vec2 vUv2;
#endif
#if NEEDS_PARAMS
flat out vec4 vParams;
#endif
void main() {
    vUv = aUv;
    vColor = aColor;
#if HAS_TILED
    vRegion = aRegion;
#endif
#if HAS_MASKED
    vUv2 = aUv2;
#endif
#if NEEDS_PARAMS
    vParams = aParams;
#endif
    // Targets are stored top row first, so y grows with the row index and needs no flip here.
    gl_Position = vec4(aPos.x / uTarget.x * 2.0 - 1.0, aPos.y / uTarget.y * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The steps run in the same order with the same arithmetic in every variant: leaving a step out never
// changes what the others compute.
const char* kFragmentBody = R"(
uniform sampler2D uTex;
uniform sampler2D uRule;
uniform vec2 uTexSize;
uniform vec2 uRuleSize;
in vec2 vUv;
in vec4 vColor;
#if HAS_TILED
flat in vec4 vRegion;
#endif
#if HAS_MASKED
in vec2 vUv2;
#endif
#if NEEDS_PARAMS
flat in vec4 vParams; // kind, rule border, rule range, opaque
#endif
out vec4 fragColor;
void main() {
#if MIXED
    int kind = int(vParams.x + 0.5);
#else
    const int kind = ONLY_KIND;
#endif
    vec4 c = vec4(1.0);
#if HAS_TEXTURED || HAS_TILED || HAS_MASKED
    if (kind != 3) {
        vec2 t = vUv;
#if HAS_TILED
        if (kind == 1) t = vRegion.xy + mod(t - vRegion.xy, vRegion.zw);
#endif
        c = texture(uTex, t / uTexSize);
#if OPAQUE
        if (vParams.w > 0.5) c.a = 1.0;
#endif
#if HAS_MASKED
        if (kind == 2) {
            float r = texture(uRule, vUv2 / uRuleSize).r * 255.0;
            float range = max(vParams.z, 1.0);
            float threshold = vParams.y * (255.0 + range) / 255.0;
            c.a *= clamp((r + range - threshold) / range, 0.0, 1.0);
        }
#endif
    }
#else
    // Solid vertices read what the textured ones read, to no effect (the flag is 0 or 1): the software driver then
    // builds one triangle set-up for both variants, not one more in the first frame of nearly every game.
    if (vParams.w > 2.0) c.rg = vUv;
#endif
#if BLEND_STEP == 2
    c.rgb = vec3(1.0) - c.rgb;
#endif
    c.rgb *= vColor.rgb;
    c.a *= vColor.a;
#if BLEND_STEP == 1
    c.rgb = mix(vec3(1.0), c.rgb, c.a);
#endif
    fragColor = c;
}
)";

// Builds the preprocessor header from the variant's bits: the low four are kind bits, bit 4 is the
// opaque step, and the bits from kVariantBlendShift up hold the blend step.
std::string Defines(ShaderVariant variant) {
    const unsigned kinds = variant & 15u;
    // With more than one kind present, the fragment stage must read each vertex's kind from
    // vParams.x instead of using a constant.
    const bool mixed = std::popcount(kinds) > 1;
    const bool opaque = (variant & kVariantOpaque) != 0;
    const bool masked = (kinds & VariantKindBit(VertexKind::Masked)) != 0;
    // True for any kind but Solid, that is, whenever some vertex samples uTex.
    const bool samples = (kinds & ~VariantKindBit(VertexKind::Solid)) != 0;
    auto flag = [](const char* name, bool on) { return std::string("#define ") + name + (on ? " 1\n" : " 0\n"); };
    std::string text = "#version 330 core\n";
    text += flag("HAS_TEXTURED", kinds & VariantKindBit(VertexKind::Textured));
    text += flag("HAS_TILED", kinds & VariantKindBit(VertexKind::Tiled));
    text += flag("HAS_MASKED", masked);
    text += flag("MIXED", mixed);
    text += flag("OPAQUE", opaque);
    // vParams is needed to read a per-vertex kind, the opaque flag, or the masked border and
    // range. A solid-only variant needs it too, because its no-op step reads vParams.w.
    text += flag("NEEDS_PARAMS", mixed || opaque || masked || !samples);
    // For a single kind this is its index: Masked alone (bits 4) gives countr_zero 2. With no kind
    // bits it is 3, the Solid kind. Under MIXED it is defined but never read.
    text += "#define ONLY_KIND " + std::to_string(kinds ? std::countr_zero(kinds) : 3) + "\n";
    // Shifting off the low bits leaves the blend step from ShaderBlendStep, 0 to 2.
    text += "#define BLEND_STEP " + std::to_string(variant >> kVariantBlendShift) + "\n";
    return text;
}

} // namespace

// Both stages start from the same Defines text, so their in and out declarations match when the
// program links.
std::string VertexShaderSource(ShaderVariant variant) {
    return Defines(variant) + kVertexBody;
}

// The fragment body is compiled under the same defines as the vertex body of the same variant.
std::string FragmentShaderSource(ShaderVariant variant) {
    return Defines(variant) + kFragmentBody;
}

} // namespace tarn
