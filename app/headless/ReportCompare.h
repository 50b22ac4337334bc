#pragma once
// `fusebox sim --compare A.jsonl B.jsonl`: what changed between two runs (two builds, two
// difficulties, two versions of the map): the win rate's difference with its significance and
// the per-match counts', and with --report DIR a map of where each kind of event grew or shrank
// (compare-SIDE-DIFFICULTY.png) on a page (compare.html).
#include <string>
#include <vector>

#include "app/headless/Options.h"
#include "app/headless/ReportFigures.h"

namespace fb::app {

// B minus A with its 95 % interval and the two-sided p-value of "no difference".
struct Difference {
  double a = 0, b = 0;  // the two values (a rate as a fraction, or a mean)
  double diff = 0, low = 0, high = 0;
  double p = 1;
};
// Two win rates: the interval from the unpooled standard error, p from the pooled z test.
Difference RateDifference(int winsA, int nA, int winsB, int nB);
// Two means of per-match values (Welch's standard error, normal approximation: runs of
// hundreds of matches).
Difference MeanDifference(const std::vector<double>& a, const std::vector<double>& b);

// The cells of A and B to compare: those of the same side and difficulty, or, when each file
// holds one cell and they differ, those two.
std::vector<std::pair<const ReportCell*, const ReportCell*>> PairCells(
    const std::vector<ReportCell>& a, const std::vector<ReportCell>& b);

// The comparison as text for the terminal.
std::string CompareText(const std::vector<std::pair<const ReportCell*, const ReportCell*>>& pairs,
                        const std::string& nameA, const std::string& nameB);

// Runs the comparison of o.compareA and o.compareB; the exit code.
int RunCompare(const Options& o);

}  // namespace fb::app
