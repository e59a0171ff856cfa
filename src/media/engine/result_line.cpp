/*
 * Turns the outcome of one file into a single line of text and writes it to the log at info level.
 * The status code picks the sentence, the extension of the result picks the word "image" or
 * "video", and optional suffixes add what happened to the metadata and which encoder was used.
 * Formatting is separate from logging, so the text can be had without writing it.
 */
#include "media/engine/result_line.h"

#include "base/constants.h"
#include "base/log.h"

namespace zelvo {

namespace {

// Each non-empty suffix starts with " + ", so suffixes can be chained or appended to a line
// directly. The date and method are read for an injected date only, and a missing one leaves its
// place blank.
std::string metadata_suffix(std::optional<MetaStatus> meta_status, const std::optional<std::string>& date_str,
                            const std::optional<std::string>& injection_method) {
    if (!meta_status) return "";
    switch (*meta_status) {
        case MetaStatus::Success: return " + Metadata";
        case MetaStatus::Failed: return " + Metadata Failed";
        case MetaStatus::Injected:
            return " + Date Injected (Auto) -> " + date_str.value_or("") + " [" + injection_method.value_or("") + "]";
        case MetaStatus::InjectFailed: return " + Date Injection Failed";
        case MetaStatus::Ignored: return " + Date Missing (Ignored)";
        case MetaStatus::Skipped: return " + Skipped (No Date)";
        case MetaStatus::Unsupported:
            return " + Failed Injection/ Skipped (Metadata transfer not available for this type of file)";
        // A raw copy adds nothing, so its line reads as if no metadata status had been given.
        case MetaStatus::RawCopy: return "";
    }
    return "";
}

}  // namespace

// Which arguments count depends on the status: is_fallback matters for Copied alone, the encoder
// for ResizedConverted alone, and the metadata suffix for those two. Without new_ext, or with one
// not in IMAGE_EXTS, the kind is "video".
std::string format_file_status(const std::string& /*folder*/, const std::string& filename, TaskStatus status_code,
                               const std::optional<std::string>& new_ext, bool is_fallback,
                               std::optional<MetaStatus> meta_status, const std::optional<std::string>& date_str,
                               const std::optional<std::string>& injection_method,
                               const std::optional<std::string>& encoder_used, bool tags_lost) {
    std::string meta_suf = metadata_suffix(meta_status, date_str, injection_method);
    // Lost tags are reported ahead of the status's own suffix, so an injected date gives " +
    // Metadata Failed + Date Injected (Auto) -> ...". When the status is already Failed the words
    // aren't repeated.
    if (tags_lost && meta_status != MetaStatus::Failed) meta_suf = metadata_suffix(MetaStatus::Failed, {}, {}) + meta_suf;
    // The default encoder is what nearly every video gets; only a different one is worth a mention.
    const std::string enc_suf = encoder_used && !encoder_used->empty() && *encoder_used != "h264_mf"
                                    ? " [Encoder: " + *encoder_used + "]"
                                    : "";
    // Exact comparison on purpose: the line tells the kind from the extension the result carries.
    const std::string kind = new_ext && has_ext(IMAGE_EXTS, *new_ext) ? "image" : "video";

    switch (status_code) {
        case TaskStatus::SkippedUserSetting: return "Skipped (User setting): " + filename;
        case TaskStatus::SkippedOutputExists: return "Skipped (Output exists): " + filename;
        case TaskStatus::Copied:
            // Such a copy may be as damaged as its original: the line says so before anyone deletes it.
            if (is_fallback)
                return "Copied as Fallback - Could not be read or converted as " +
                       std::string(kind == "image" ? "an image" : "a video") +
                       ", copied as it is; check it before deleting its original: " + filename;
            // Reached by ordinary copies only; a fallback has returned above, without any metadata
            // suffix.
            return "Copied " + kind + ": " + filename + meta_suf;
        case TaskStatus::ResizedConverted:
            // For example "Resized/converted image: a.heic to .jpg + Metadata Failed". The
            // encoder, if mentioned, stands before the metadata suffix.
            return "Resized/converted " + kind + ": " + filename + " to " + new_ext.value_or("") + enc_suf + meta_suf;
        case TaskStatus::Failed: return "Failed processing " + kind + ": " + filename + " (Check error log)";
        case TaskStatus::SkippedMetadataPolicy: return "Skipped (Metadata Policy): " + filename;
        case TaskStatus::Cancelled: return "Cancelled: " + filename;
        case TaskStatus::UnsupportedCopied: return "Copied (Unsupported type): " + filename;
        case TaskStatus::UnsupportedExists: return "Skipped (Unsupported file - Already Exists): " + filename;
    }
    // A status that no case names gives an empty line, which log_file_status takes as nothing to
    // log.
    return "";
}

// Takes the same arguments as format_file_status and passes them on unchanged, so the logged text
// is exactly what that function returns.
void log_file_status(const std::string& folder, const std::string& filename, TaskStatus status_code,
                     const std::optional<std::string>& new_ext, bool is_fallback, std::optional<MetaStatus> meta_status,
                     const std::optional<std::string>& date_str, const std::optional<std::string>& injection_method,
                     const std::optional<std::string>& encoder_used, bool tags_lost) {
    std::string line = format_file_status(folder, filename, status_code, new_ext, is_fallback, meta_status, date_str,
                                          injection_method, encoder_used, tags_lost);
    if (!line.empty()) log::logger().info(line);
}

}  // namespace zelvo
