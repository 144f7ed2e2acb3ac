// The GL back end's shader variants: which one a batch needs, and the GLSL of each.
#pragma once

#include <string>

#include "platform/graphics/graphics_backend.h"

namespace tarn {

// A variant is what a batch asks of the shaders: the vertex kinds it holds, whether it has the step that ignores a
// texture's alpha, and the blend table's shader step. Each variant is the one full shader with the parts the
// batch does not need left out, so every pixel it draws comes out as the full shader draws it; a software
// rasterizer shades each pixel with the whole program, branches and all, so the common batch (textured quads,
// alpha or additive blending) runs texture x colour and the alpha step alone.
using ShaderVariant = unsigned;

constexpr ShaderVariant kVariantOpaque = 1u << 4;
constexpr int kVariantBlendShift = 5;
constexpr ShaderVariant kVariantCount = 3u << kVariantBlendShift; // every key is below this

constexpr ShaderVariant VariantKindBit(VertexKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The blend table's step in the shader: 0 none, 1 fade a multiplier toward white by alpha (multiply and faded
// multiply), 2 invert the source (inverted source).
constexpr int ShaderBlendStep(int blendMode) {
    return blendMode == 4 || blendMode == 11 ? 1 : blendMode == 10 ? 2 : 0;
}

// The variant of a batch that holds the kinds `kindBits` (VariantKindBit of each), drawn with `blendMode`. Every
// variant that samples has the alpha step, whether or not a vertex of the batch asks for it: the step costs a
// test a pixel, and a variant apart for images drawn without transparency would cost a software driver one more
// code build for the triangle set-up (its inputs differ) in the first frame of nearly every game.
constexpr ShaderVariant MakeShaderVariant(ShaderVariant kindBits, int blendMode) {
    const bool samples = (kindBits & ~VariantKindBit(VertexKind::Solid)) != 0;
    return kindBits | (samples ? kVariantOpaque : 0u) |
           static_cast<ShaderVariant>(ShaderBlendStep(blendMode)) << kVariantBlendShift;
}

// Textured quads under a plain blend: the variant of most batches, and of the screen's present.
constexpr ShaderVariant kTexturedVariant = MakeShaderVariant(VariantKindBit(VertexKind::Textured), 0);

// Texture x colour alone, the floor of any draw: the benchmarks' baseline, never chosen for a batch.
constexpr ShaderVariant kPlainVariant = VariantKindBit(VertexKind::Textured);

std::string VertexShaderSource(ShaderVariant variant);
std::string FragmentShaderSource(ShaderVariant variant);

} // namespace tarn
