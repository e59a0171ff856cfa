// Start-up of the image library (libvips) as the engine uses it. Its error buffer is one for the
// whole process, so a job never takes its failure text from there: another job's may be in it.
#pragma once

namespace zelvo {

// Starts libvips once per process: no operation cache (a file changed between two runs must be
// read again), and one thread per image pipeline. With more than one, libvips 8.14 now and then
// drops the error of a truncated JPEG when the picture is small (a damaged photo would then pass
// for a sound one); the run's workers already convert photos side by side. Decoded pictures go
// back to the system as soon as they are freed.
void ensure_image_library();

}  // namespace zelvo
