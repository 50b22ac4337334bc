#pragma once
// The GL entry points. Desktop: GL 3.3 core; Mesa's libGL exports every core function, so the
// prototypes are enough and no loader is needed. Browser: OpenGL ES 3.0 (WebGL2), which has
// every call the renderer makes.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
