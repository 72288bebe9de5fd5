/* The flask package's status lines as they move the fill state, and the prompt window of its
 * menu dialogues. */
#include "flask_report.h"

#include "util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Status lines are fed one by one to the parser, and its outcome and the fill state are compared
// after each; a second group feeds pieces of text to the prompt window and notes which piece
// completes a prompt. Lines are written without this banner, and play puts it in front, as the
// parser refuses a line that lacks it. The state carries over from line to line, so the order of
// steps within a case matters, while each call of play starts afresh. Flasks are numbered from 1
// in the text and from 0 in the state.
const std::string B = "ZEP Programmable Flask Package: ";

// One line and what it should lead to. In steps that expect FLASK_FAULT the last two values are
// fillers and are not compared.
struct Step {
    const char *line;
    FLASK_outcome outcome;
    int active, state; /* after the line */
};

/* Plays `steps` from a fresh state; gives the state. */
FLASK_state play(const std::vector<Step> &steps, FTIME now = 1000.0)
{
    // A fresh state has no active flask, so a case that expects changes has to begin with a
    // "starting sample" line.
    FLASK_state s;
    FLASK_init_state(&s);
    for (const Step &st : steps) {
        SCOPED_TRACE(st.line);
        EXPECT_EQ(FLASK_parse_line(&s, (B + st.line).c_str(), now), st.outcome);
        // After a fault just the outcome counts; these tests state nothing about the fill state it
        // leaves.
        if (st.outcome != FLASK_FAULT) {
            EXPECT_EQ(s.info.active_flask, st.active);
            EXPECT_EQ(s.info.active_state, st.state);
        }
    }
    return s;
}

TEST(FlaskReport, AFillStepsThroughItsPhasesAndEndsOnItsValve)
{
    // Starting a sample selects the flask, 3 becoming index 2, but leaves the phase idle until the
    // first flush. The flow of 1.5 is later replaced by 2.1, so the last reading of a phase is the
    // one kept.
    FLASK_state s = play({
        {"starting sample 3", FLASK_CHANGED, 2, FLASK_IDLE},
        {"flushing manifold", FLASK_CHANGED, 2, FLASK_FLUSH_MANIFOLD},
        {"with initial measured flow of 1.5 lpm", FLASK_CHANGED, 2, FLASK_FLUSH_MANIFOLD},
        {"flushing sample", FLASK_CHANGED, 2, FLASK_FLUSH_FLASK},
        {"pressurizing flask", FLASK_CHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"flow is 2.1 lpm", FLASK_CHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"pressure now 35.2 psia", FLASK_CHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"some other news", FLASK_UNCHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"closing valve 3F", FLASK_FILL_ENDED, 2, FLASK_IDLE},
    }, 1234.5);
    // The ended fill stays readable in last_flask and the final values although the phase is idle
    // again.
    EXPECT_EQ(s.last_flask, 2);
    EXPECT_DOUBLE_EQ(s.final_flow, 2.1);
    EXPECT_DOUBLE_EQ(s.final_pressure, 35.2);
    EXPECT_DOUBLE_EQ(FLASK_get(s.info.flows, 2), 2.1);
    EXPECT_DOUBLE_EQ(FLASK_get(s.info.pressures, 2), 35.2);
    // The fill time is the time given with the line, not a clock read by the parser. A flask never
    // filled has -1 there and missing readings.
    EXPECT_DOUBLE_EQ(FLASK_get(s.info.fill_times, 2), 1234.5);
    EXPECT_DOUBLE_EQ(FLASK_get(s.info.fill_times, 0), -1.0);
    EXPECT_TRUE(UTIL_is_missing(FLASK_get(s.info.flows, 0)));
}

TEST(FlaskReport, PhasesClearTheirReadingAndAFillWithoutReadingsLogsThemMissing)
{
    // The flushing phases may be left out: pressurizing follows the start directly. Sample 12,
    // index 11, is the last flask there is.
    FLASK_state s = play({
        {"starting sample 12", FLASK_CHANGED, 11, FLASK_IDLE},
        {"pressurizing flask", FLASK_CHANGED, 11, FLASK_PRESSURIZE_FLASK},
        {"closing valve 12F", FLASK_FILL_ENDED, 11, FLASK_IDLE},
    });
    EXPECT_TRUE(UTIL_is_missing(s.final_flow));
    EXPECT_TRUE(UTIL_is_missing(s.final_pressure));
    // A flow with no number after it is a missing reading.
    s = play({
        {"starting sample 1", FLASK_CHANGED, 0, FLASK_IDLE},
        {"flushing manifold", FLASK_CHANGED, 0, FLASK_FLUSH_MANIFOLD},
        {"with initial measured flow of", FLASK_CHANGED, 0, FLASK_FLUSH_MANIFOLD},
    });
    EXPECT_TRUE(UTIL_is_missing(s.final_flow));
}

TEST(FlaskReport, ClosingValveEndsOnlyAPressurisedFillOfItsOwnValve)
{
    // The end needs three things together: the pressurizing phase, the phrase, and the active
    // flask's number with its F. "closing valve 3" fails for want of the F alone. A closing line
    // that ends no fill is still searched for other phrases, which is how the combined line starts
    // the next flush.
    play({
        {"starting sample 3", FLASK_CHANGED, 2, FLASK_IDLE},
        {"flushing manifold", FLASK_CHANGED, 2, FLASK_FLUSH_MANIFOLD},
        // Not pressurising: no end; the line goes on to the later phrases.
        {"closing valve 3F", FLASK_UNCHANGED, 2, FLASK_FLUSH_MANIFOLD},
        {"closing valve 3F, flushing sample", FLASK_CHANGED, 2, FLASK_FLUSH_FLASK},
        {"pressurizing flask", FLASK_CHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"closing valve 4F", FLASK_UNCHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"closing valve 3", FLASK_UNCHANGED, 2, FLASK_PRESSURIZE_FLASK},
        {"closing valve 3F", FLASK_FILL_ENDED, 2, FLASK_IDLE},
    });
    // A substring test: flask 1's "1F" stands inside "11F".
    play({
        {"starting sample 1", FLASK_CHANGED, 0, FLASK_IDLE},
        {"pressurizing flask", FLASK_CHANGED, 0, FLASK_PRESSURIZE_FLASK},
        {"closing valve 11F", FLASK_FILL_ENDED, 0, FLASK_IDLE},
    });
}

TEST(FlaskReport, LinesThatDoNotFitAreFaults)
{
    // Each case ends with its fault. The numbers 13 and 0 lie just outside the range 1 to 12. A
    // flow reading needs a fitting phase, the initial flow the manifold flush, and a pressure the
    // pressurizing phase.
    const std::vector<std::vector<Step>> cases = {
        {{"starting sample 13", FLASK_FAULT, 0, 0}},
        {{"starting sample 0", FLASK_FAULT, 0, 0}},
        {{"starting sample", FLASK_FAULT, 0, 0}},
        // No flask active since the start.
        {{"closing valve 1F", FLASK_FAULT, 0, 0}},
        {{"flushing manifold", FLASK_FAULT, 0, 0}},
        {{"flushing sample", FLASK_FAULT, 0, 0}},
        {{"pressurizing flask", FLASK_FAULT, 0, 0}},
        {{"pressure now 3", FLASK_FAULT, 0, 0}},
        // Readings out of their phases.
        {{"starting sample 2", FLASK_CHANGED, 1, FLASK_IDLE}, {"flow is 2", FLASK_FAULT, 0, 0}},
        {{"starting sample 2", FLASK_CHANGED, 1, FLASK_IDLE},
         {"flushing sample", FLASK_CHANGED, 1, FLASK_FLUSH_FLASK},
         {"with initial measured flow of 2", FLASK_FAULT, 0, 0}},
        {{"starting sample 2", FLASK_CHANGED, 1, FLASK_IDLE},
         {"flushing manifold", FLASK_CHANGED, 1, FLASK_FLUSH_MANIFOLD},
         {"pressure now 3", FLASK_FAULT, 0, 0}},
    };
    for (const auto &c : cases)
        play(c);
    // These lines go to the parser directly, since play would add the banner whose absence is
    // tested.
    FLASK_state s;
    FLASK_init_state(&s);
    EXPECT_EQ(FLASK_parse_line(&s, "starting sample 3", 0), FLASK_FAULT) << "no banner";
    EXPECT_EQ(FLASK_parse_line(&s, "", 0), FLASK_FAULT);
    // The banner with nothing after it is a valid line without news, unlike an empty line.
    EXPECT_EQ(FLASK_parse_line(&s, B.c_str(), 0), FLASK_UNCHANGED);
}

TEST(FlaskReport, ADropKeepsTheFillsButEndsTheCurrentOne)
{
    FLASK_state s = play({
        {"starting sample 5", FLASK_CHANGED, 4, FLASK_IDLE},
        {"pressurizing flask", FLASK_CHANGED, 4, FLASK_PRESSURIZE_FLASK},
        {"pressure now 30", FLASK_CHANGED, 4, FLASK_PRESSURIZE_FLASK},
        {"closing valve 5F", FLASK_FILL_ENDED, 4, FLASK_IDLE},
    }, 50.0);
    // A drop forgets which flask was active and its final readings, while the values stored for
    // each flask stay. Index 4 therefore still gives 30 and 50.
    FLASK_drop_state(&s);
    EXPECT_EQ(s.info.active_flask, -1);
    EXPECT_EQ(s.info.active_state, FLASK_IDLE);
    EXPECT_EQ(s.last_flask, -1);
    EXPECT_TRUE(UTIL_is_missing(s.final_pressure));
    EXPECT_DOUBLE_EQ(FLASK_get(s.info.pressures, 4), 30.0);
    EXPECT_DOUBLE_EQ(FLASK_get(s.info.fill_times, 4), 50.0);
}

TEST(FlaskPromptWindow, FindsAnyPromptOfTheListAcrossReads)
{
    // The list holds prompts separated by newlines, and one of them is enough. Empty entries are
    // skipped, since an empty prompt would match any text; an empty list therefore matches
    // nothing. A prompt must appear unbroken: "SETUP PLAN>" does not contain "SETUP>".
    const struct {
        const char *list;
        std::vector<std::string> reads;
        int seen_at; /* the read that shows it, -1 none */
    } cases[] = {
        {"AS>\nAS/AUTO>", {"\n\rAS>"}, 0},
        {"AS>\nAS/AUTO>", {"menu\n\rAS/AU", "TO>"}, 1},
        {"AS>\nAS/AUTO>", {"A", "S", ">"}, 2},
        {"SETUP>", {"\n\rSETUP PLAN>"}, -1},
        {"ample", {"Sam", "ple (1-12):"}, 1},
        {"(Y/N):", {"Start sample 3 now (Y/N", ")", ":"}, 2},
        {"TEST>", {std::string("\0TE", 3), "ST>"}, 1},
        {"", {"AS>"}, -1},
        {"\n\nAS>\n", {"AS>"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        // Each case has its own window, because text kept from an earlier case could complete a
        // prompt.
        FLASK_prompt_window w(c.list);
        int seen = -1;
        // Feeding stops at the first match, so seen is the earliest read that completes a prompt.
        // The length is passed along because a read may hold a zero byte, as in the "\0TE" case.
        for (size_t i = 0; i < c.reads.size() && seen < 0; ++i)
            if (w.feed(c.reads[i].data(), c.reads[i].size()))
                seen = int(i);
        EXPECT_EQ(seen, c.seen_at);
    }
}

TEST(FlaskPromptWindow, KeepsTheLast256BytesAndReadsAtMost127OfTheList)
{
    FLASK_prompt_window w("AS>");
    // More than the window holds arrives in one piece; the window must still work afterwards,
    // which the "AS>" fed to it further down shows.
    std::string noise(300, 'x');
    EXPECT_FALSE(w.feed(noise.data(), noise.size()));
    // The prompt's first byte came 256 bytes ago: it has left the window.
    FLASK_prompt_window late("AB");
    std::string text = "A" + std::string(255, 'x');
    EXPECT_FALSE(late.feed(text.data(), text.size()));
    EXPECT_FALSE(late.feed("B", 1));
    EXPECT_TRUE(w.feed("AS>", 3));

    // 124 characters and the newline make 125, so "AS" are characters 126 and 127 and ">" is the
    // 128th, which is no longer read.
    std::string list = std::string(124, 'z') + "\nAS>";
    FLASK_prompt_window cut(list.c_str());
    EXPECT_FALSE(cut.feed("A", 1));
    EXPECT_TRUE(cut.feed("S", 1)) << "the prompt is cut to \"AS\" at the 127th character";
}

} // namespace
