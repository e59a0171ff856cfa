// What Start does on the welcome page: refuse a press that comes too early, check the tools,
// probe FFmpeg for the advanced encoders once per program run, then move on to the input page.
#include <string>

#include "base/constants.h"
#include "base/log.h"
#include "tk/message_box.h"
#include "ui/shell/advanced_encoder_dialog.h"
#include "ui/shell/step0_welcome.h"
#include "ui/shell/tool_check.h"
#include "ui/shell/zelvorant_app.h"

namespace zelvo::ui {

void Step0Welcome::on_start() {
    ZelvorantApp& app = controller();
    auto& logger = log::logger();

    if (app.update_thread.is_alive()) {
        logger.warning("Start action blocked: Updater thread is still running.");
        return;
    }
    if (app.popup_open()) {
        logger.warning("Start action blocked: A popup is still waiting for user selection.");
        return;
    }

    const ToolLookup& lookup = app.options().tool_lookup;
    const ToolCheck tools = check_tools(app.options().tool_paths, lookup);
    if (!tools.critical.empty()) {
        tk::show_error(missing_dependencies_error_title(), missing_dependencies_error_text(tools.critical),
                       frame().path());
        return;
    }
    if (!tools.non_critical.empty()) {
        if (!tk::ask_yes_no(missing_dependencies_question_title(),
                            missing_dependencies_question_text(tools.non_critical), frame().path(),
                            tk::QuestionIcon::Warning))
            return;
    }

    if (!app.encoder_checked) {
        // Set first: whatever the probe's outcome, it runs once per program run.
        app.encoder_checked = true;
        const std::string ffmpeg = choose_probe_ffmpeg(app.ffmpeg_path, lookup);
        const EncoderServices& enc = app.options().encoders;
        if (!enc.check_advanced_encoders(ffmpeg)) {
            logger.info("Advanced video encoders NOT found.");
        } else {
            logger.info("Advanced video encoders found in FFmpeg (h264_nvenc, h264_amf, h264_qsv, libx264).");
            widen_extension_sets();
            AdvancedEncoderDialog dialog(app.window(), app.colors);
            dialog.win.wait();
            // The whole window was closed while the question was open: nothing is left to show.
            if (!app.window().exists()) return;
            if (dialog.result) {
                logger.info("User selected to ENABLE advanced video encoders.");
                app.use_advanced_encoders = true;
                enc.get_best_h264_encoder();
            } else {
                logger.info("User selected to KEEP DEFAULT video encoders.");
            }
        }
    }

    app.show_frame("Step1SelectInputs");
}

}  // namespace zelvo::ui
