// The two encoder probes that Start uses, behind one replaceable interface so tests can point
// them at stand-in programs. Both run on the GUI thread; each is bounded by a time-out so a tool
// that hangs cannot freeze the window for good.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zelvo::ui {

inline constexpr std::chrono::seconds ENCODER_PROBE_TIMEOUT{20};

struct EncoderServices {
    // True when the FFmpeg given (path or bare name) lists all four advanced H.264 encoders.
    std::function<bool(const std::string& ffmpeg)> check_advanced_encoders;
    // Chooses the hardware encoder for the graphics adapter and fills the program-wide cache.
    std::function<std::string()> get_best_h264_encoder;
};

// The engine's probes.
EncoderServices default_encoder_services();

}  // namespace zelvo::ui
