#pragma once
// HDR pictures (BT.2100 PQ and HLG) on a screen of standard range: the signal's display light
// in cd/m², brought within the screen's range by the EETF of ITU-R BT.2390 applied to each
// of R, G and B in the PQ domain, then made relative to the screen's white. docs/colour.md
// gives the operator, its parameters and why.

namespace orbelin::colour {

// The screen's white, and HDR's reference (diffuse) white, in cd/m² (ITU-R BT.2408).
inline constexpr double kReferenceWhite = 203;
// The peak assumed for PQ content whose metadata give none, and HLG's nominal display peak.
inline constexpr double kAssumedPeak = 1000;

// SMPTE ST 2084: a PQ signal (0 ... 1) as display light in cd/m² (0 ... 10000), and back.
double PqToNits(double signal);
double NitsToPq(double nits);
// An HLG signal (0 ... 1) as display light on HLG's nominal display: the inverse OETF, then
// the OOTF of system gamma 1.2 for a peak of kAssumedPeak, on each component.
double HlgToNits(double signal);

// Display light of content peaking at peak cd/m² (0: kAssumedPeak) as the screen shows it,
// relative to its white (0 ... 1).
double ToneMapped(double nits, double peak);

} // namespace orbelin::colour
