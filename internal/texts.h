// Every text the program shows, in one place: the dialogue is fixed ASCII, and the tests spell each
// text out again literally and compare what the program writes byte for byte, so that a slip on
// either side fails them. But for press_enter, which only a window of its own on Windows shows: the
// tests read it through a console, which draws blanks and line ends its own way, so they hold its
// characters and leave a slip in the blank and line end at its end to the eye.
#ifndef KORIDOK_INTERNAL_TEXTS_H
#define KORIDOK_INTERNAL_TEXTS_H

namespace koridok::text {

// The driver's dialogue.
constexpr char names_prompt[] = "Kerem a fajlneveket: \n";
constexpr char result[] = "Eredmeny: ";
constexpr char no_winner[] = "Nem volt\n";
constexpr char names_line_too_long[] = "A fajlnevek sora nem fer el a memoriaban! \n";
constexpr char output_failed[] = "A kimenet nem irhato! \n";
constexpr char press_enter[] = "A kilepeshez nyomja meg az Entert! \n";

// The file loader's messages.
constexpr char faulty_file[] = "Hibas vagy nem letezo fajl! \n";
constexpr char empty_file[] = "Ures fajl! \n";

// The keyboard loader's questions; a lap's prompt is lap_prompt_racer, the racer's index,
// lap_prompt_lap, the lap's index and lap_prompt_end.
constexpr char racer_count_question[] = "Hany versenyzo van?\n";
constexpr char lap_count_question[] = "Hany mert kor van?\n";
constexpr char lap_prompt_racer[] = "Kerem a(z) ";
constexpr char lap_prompt_lap[] = ". versenyzo ";
constexpr char lap_prompt_end[] = ". koridejet\n";

}  // namespace koridok::text

#endif  // KORIDOK_INTERNAL_TEXTS_H
