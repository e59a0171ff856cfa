// Start-up of the image library (libvips), the one start every part of the program goes through:
// the run's jobs, the pictures the windows show, the date read from a photo's header. Its error
// buffer is one for the whole process, so a job never takes its failure text from there: another
// job's may be in it.
#pragma once

namespace zelvo {

// Starts libvips once per process, whichever thread asks first; a thread that asks meanwhile waits
// until the start is done (libvips' own start returns at once to a second caller while the first
// is still starting, and that caller would use it half-started). No operation cache (a file
// changed between two runs must be read again), and one thread per image pipeline: with more
// than one, libvips 8.14 now and then drops the error of a truncated JPEG when the picture is
// small (a damaged photo would then pass for a sound one); the run's workers already convert
// photos side by side. Decoded pictures go back to the system as soon as they are freed.
// True when libvips is ready; false, on every call, when it cannot start: nothing may use it then.
bool image_library_ready();

// The same start for code that fails by exception: throws std::runtime_error where
// image_library_ready() is false.
void ensure_image_library();

}  // namespace zelvo
