#include "platform/testing/gl_error_test.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace gl_error_test
{
std::vector<unsigned> TakeErrors()
{
    std::vector<unsigned> errors;
    // A context loses its errors one reading at a time; a lost context keeps reporting, so the
    // reading stops after a handful.
    for (int i = 0; i < 16; ++i)
    {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        errors.push_back(error);
    }
    return errors;
}
} // namespace gl_error_test
