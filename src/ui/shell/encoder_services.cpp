/*
 * Connects each probe to its engine function, which runs when the probe is called, not here.
 */
#include "ui/shell/encoder_services.h"

#include "media/engine/h264_encoders.h"

namespace zelvo::ui {

EncoderServices default_encoder_services() {
    return {[](const std::string& ffmpeg) { return zelvo::check_advanced_encoders(ffmpeg); },
            [] { return zelvo::get_best_h264_encoder(); }};
}

}  // namespace zelvo::ui
