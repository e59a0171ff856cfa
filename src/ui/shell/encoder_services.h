// The two encoder probes that Start uses, behind one replaceable interface so tests can count
// or replace them. Both run on the GUI thread and are bounded by time-outs in the engine.
#pragma once

#include <functional>
#include <string>

namespace zelvo::ui {

struct EncoderServices {
    // True when the FFmpeg given lists all four advanced H.264 encoders.
    std::function<bool(const std::string& ffmpeg)> check_advanced_encoders;
    // Chooses the hardware encoder for the graphics adapter and fills the program-wide cache.
    std::function<std::string()> get_best_h264_encoder;
};

// The engine's probes.
EncoderServices default_encoder_services();

}  // namespace zelvo::ui
