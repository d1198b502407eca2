#pragma once
// The framework's global blend control: how much of the effect is mixed over
// the source in the final pass.

namespace OFX {
class ImageEffect;
}

// The double parameter "Blend" at time; 1.0 (effect only) when the effect
// has no such parameter or it cannot be read.
double readGlobalBlend(OFX::ImageEffect& effect, double time);
