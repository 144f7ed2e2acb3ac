// The demo game's play-through by scripted keys and pad (a TARN_INPUT script): the title's New game, the
// opening talk and the message with every text code, the Keeper by pad with the number entry, his pictures
// and the save to slot 1, the walk across the looping map's edge to the Stone Court and its Bard, then the
// reset key and Load on the title. The demo's replay test and the whole-run benchmark both play it.
#pragma once

namespace tarn::test {

// Frame numbers count input updates from 0; the comments name the scene each group serves.
inline constexpr char kDemoPlayThrough[] = R"(# the title: New game
100 press Z
103 release Z
# Ari and Mira speak; then the message with every text code waits for a key at its end and closes itself
220 press Z
223 release Z
270 press Z
273 release Z
410 press Z
413 release Z
# to the Keeper by pad
430 pad press LEFT
473 pad release LEFT
482 pad press UP
510 pad release UP
530 press Z
533 release Z
590 press Z
593 release Z
640 press Z
643 release Z
# the number entry: two to the right from three, then confirm
670 press RIGHT
673 release RIGHT
690 press RIGHT
693 release RIGHT
710 press Z
713 release Z
770 press Z
773 release Z
# "Show me pictures"
830 press Z
833 release Z
890 press Z
893 release Z
# "Keep our journey": the third choice saves to slot 1
1080 press Z
1083 release Z
1120 press DOWN
1123 release DOWN
1130 press DOWN
1133 release DOWN
1140 press Z
1143 release Z
1200 press Z
1203 release Z
# down to the road, then west by pad across the map's edge to the stairs
1220 press DOWN
1248 release DOWN
1255 pad press LEFT
1580 pad release LEFT
1592 press DOWN
1620 release DOWN
# the Stone Court: up to the Bard, who plays the MIDI song
1700 press UP
1755 release UP
1765 press RIGHT
1807 release RIGHT
1820 press Z
1823 release Z
1880 press Z
1883 release Z
# the reset key, then Load on the title
1920 press F12
1923 release F12
2020 press DOWN
2023 release DOWN
2030 press Z
2033 release Z
)";

} // namespace tarn::test
