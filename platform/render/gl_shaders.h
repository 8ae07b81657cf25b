#pragma once
// GLSL ES 3.00 sources of the GL backend.

namespace engine::gl {

extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
extern const char* const kQuadVertex;
extern const char* const kQuadFragment;
extern const char* const kEdgeVertex;
extern const char* const kEdgeFragment;
extern const char* const kUiVertex;
extern const char* const kUiFragment;

}  // namespace engine::gl
