#pragma once

#include "report/ReportData.h"

#include <string>

// The report's numbers as JSON (UTF-8), the data the page draws its charts from and that other
// programs may read back. "<" is written as \u003c, so the text can sit inside a script element.
[[nodiscard]] std::string ReportJson(const TReport& report);

// Bucket labels of the passed-per-hour chart: "16.12 08:00" for hours, "16.12.2026" for days.
[[nodiscard]] std::string BucketLabel(const TReport& report, size_t bucket);

// Error code of "Ошибка 4": "4"; the whole text when it has another form.
[[nodiscard]] std::string ErrorCode(const std::string& result);
// What [Report] ErrorNames says the error of "Ошибка 4" means; empty when it says nothing.
[[nodiscard]] std::string ErrorName(const TReportQuery& query, const std::string& result);
