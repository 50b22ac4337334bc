#pragma once
// AIDiagnostics: whether anyone reads the computer players' diagnostic texts.
//
// AIKid and AIManiac format `info`, `info2` (and a kid's `info3`) only while `shown` is set
// (the window sets it while its debug overlay or inspector is open) or while their own `log`
// flag is set. Otherwise the texts keep whatever they last held: formatting them every frame
// costs more than a quarter of a headless frame, and nothing reads them there. Building them
// draws no random numbers and changes no state, so results are the same either way.
namespace fb {

struct AIDiagnostics {
  static inline bool shown = false;
};

}  // namespace fb
