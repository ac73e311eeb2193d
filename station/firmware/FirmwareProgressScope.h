/*
 * Ties a progress report's Begin and End to the lifetime of a local object, so an early return
 * still ends the report.
 */
#pragma once

#include "firmware/FirmwareOutcome.h"

// Begin on construction, End on every way out of the block loop.
class TFirmwareProgressScope {
public:
    TFirmwareProgressScope(const TFirmwareProgress& progress, uint32_t maximum) : m_progress(progress) {
        if (m_progress.Begin)
            m_progress.Begin(maximum);
    }
    ~TFirmwareProgressScope() {
        if (m_progress.End)
            m_progress.End();
    }
    // A copy would call End a second time when destroyed.
    TFirmwareProgressScope(const TFirmwareProgressScope&) = delete;
    TFirmwareProgressScope& operator=(const TFirmwareProgressScope&) = delete;

    void Advance(uint32_t position) const {
        if (m_progress.Advance)
            m_progress.Advance(position);
    }

private:
    // Kept by reference: the progress object must outlive the scope.
    const TFirmwareProgress& m_progress;
};
