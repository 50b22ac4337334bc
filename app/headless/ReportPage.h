#pragma once
// The balance report as one page (index.html) a level designer opens in a browser: the win-rate
// chart, each difficulty's heatmaps side by side, a table of figures per cell and where every
// cell came from. Pictures are inside the page; it loads nothing from anywhere.
#include <string>
#include <vector>

#include "app/headless/ReportFigures.h"
#include "app/headless/ReportMap.h"
#include "app/headless/SimReport.h"

namespace fb::app {

std::string ReportPage(const std::vector<ReportCell>& cells, const ReportMap& map,
                       const ReportPictures& pictures);

// Text made safe to stand in HTML, in an element or a quoted attribute.
std::string HtmlEscape(const std::string& s);
std::string Base64(const std::vector<unsigned char>& bytes);

}  // namespace fb::app
