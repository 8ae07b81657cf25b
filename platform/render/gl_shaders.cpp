/*
 * Supplies the GLSL ES 3.00 source of five programs, each a vertex text and a fragment text whose
 * out and in variables must agree in name, type and flat qualifier or the link fails. The depth
 * pair writes the shadow map that the lit pair compares against, so both need the same
 * u_lightViewProj. The edge pair then reads the finished scene as a texture, while the quad and
 * interface pairs draw textured, coloured geometry. Every string starts directly with its version
 * directive, which GLSL ES 3.00 accepts only on the first line. PJ_DITHER joins the lit fragment
 * text by literal concatenation.
 */
#include "platform/render/gl_shaders.h"

namespace engine::gl {

// Interleaved gradient noise: a fraction of a colour step breaks up gradient banding.
#define PJ_DITHER                                                                               \
    "float Dither() {\n"                                                                        \
    "    return (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))))" \
    " - 0.5) / 255.0;\n"                                                                        \
    "}\n"

// A mat4 attribute fills four locations, so a_model takes 3 to 6 and a_color starts at 7. Normals
// go through the inverse transpose to stay perpendicular under uneven scale: a scale of (2, 1, 1)
// turns normal (1, 1, 0) into (0.5, 1, 0). The result is not unit length, and the fragment shader
// normalises it. It also needs an invertible model matrix, so no axis may be scaled to zero.
// Colour and emission are flat because they are constant over an instance.
const char* const kLitVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in mat4 a_model;  // per instance, as the two below
layout(location = 7) in vec4 a_color;
layout(location = 8) in vec3 a_emission;
uniform mat4 u_viewProj;
uniform vec4 u_uvTransform;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
flat out vec4 v_color;
flat out vec3 v_emission;
void main() {
    v_color = a_color;
    v_emission = a_emission;
    vec4 w = a_model * vec4(a_position, 1.0);
    v_world = w.xyz;
    v_normal = transpose(inverse(mat3(a_model))) * a_normal;
    v_uv = a_uv * u_uvTransform.xy + u_uvTransform.zw;
    gl_Position = u_viewProj * w;
}
)";

// u_lightDir points from the light towards the scene and must be unit length, as it is negated but
// not normalised. ShadowLight returns 1 (lit) outside the map; soft mode averages eight
// comparisons within about 1.8 texels. If four of them pass it gives 0.5, which a u_shadowStrength
// of 0.6 lifts to 0.7. The normal offset and depth bias keep a surface from shadowing itself. The
// face normal is aligned with the vertex normal before the gl_FrontFacing flip, so back faces are
// lit from their visible side in both modes. The 0.001 floor avoids a zero division when fog start
// equals fog end.
const char* const kLitFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
flat in vec4 v_color;
flat in vec3 v_emission;
uniform sampler2D u_texture;
uniform int u_shading;          // 0 flat, 1 smooth, 2 unlit, 3 sky
uniform float u_glossiness;
uniform float u_shininess;
uniform vec3 u_eye;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambientSky;
uniform vec3 u_ambientGround;
uniform int u_shadowOn;
uniform int u_shadowSoft;
uniform mat4 u_lightViewProj;
uniform sampler2DShadow u_shadowMap;
uniform float u_shadowStrength;
uniform float u_shadowTexel;    // in shadow-map coordinates
uniform float u_shadowBias;     // in depth units
uniform float u_normalOffset;   // in world units
uniform int u_fogOn;
uniform vec3 u_fogColor;
uniform vec2 u_fogRange;
out vec4 o_color;
)" PJ_DITHER R"(
const vec2 kDisk[8] = vec2[8](vec2(-0.613, 0.617), vec2(0.170, -0.040), vec2(-0.299, -0.792),
    vec2(0.645, 0.493), vec2(-0.651, -0.109), vec2(0.421, -0.628), vec2(-0.003, 0.984),
    vec2(0.938, -0.066));
float ShadowLight(vec3 n) {
    // The light's projection is orthographic (w is 1): no divide.
    vec3 p = (u_lightViewProj * vec4(v_world + n * u_normalOffset, 1.0)).xyz * 0.5 + 0.5;
    if (p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - u_shadowBias;
    if (u_shadowSoft == 0) return texture(u_shadowMap, vec3(p.xy, z));
    float sum = 0.0;
    for (int i = 0; i < 8; ++i)
        sum += texture(u_shadowMap, vec3(p.xy + kDisk[i] * u_shadowTexel * 1.8, z));
    return sum / 8.0;
}
void main() {
    // Each worked out once for every branch below: llvmpipe's compile of this program, on the
    // path of a first start, grows with every copy.
    float dither = Dither();
    vec3 toEye = u_eye - v_world;
    if (u_shading == 3) {
        // The sky: a gradient along the view ray, from the horizon colour (the instance's
        // emission) up to the top colour (its colour).
        vec3 dir = -normalize(toEye);
        float t = smoothstep(0.0, 0.65, max(dir.y, 0.0));
        o_color = vec4(mix(v_emission, v_color.rgb, t) + dither, 1.0);
        return;
    }
    vec4 albedo = v_color * texture(u_texture, v_uv);
    vec3 n = normalize(v_normal);
    if (u_shading == 0) {
        // Faceted look: the triangle's own normal, turned to the side of the vertex normal.
        vec3 f = normalize(cross(dFdy(v_world), dFdx(v_world)));
        n = dot(f, n) < 0.0 ? -f : f;
    }
    if (!gl_FrontFacing) n = -n;
    vec3 color = albedo.rgb;
    if (u_shading != 2) {
        vec3 l = -u_lightDir;
        float ndl = max(dot(n, l), 0.0);
        float lit = u_shadowOn == 1 && ndl > 0.0 ? ShadowLight(n) : 1.0;
        lit = mix(1.0, lit, u_shadowStrength);
        vec3 ambient = mix(u_ambientGround, u_ambientSky, n.y * 0.5 + 0.5);
        color = albedo.rgb * (ambient + u_lightColor * ndl * lit);
        if (u_shading == 1) {
            vec3 v = normalize(toEye);
            vec3 h = normalize(l + v);
            float highlight = pow(max(dot(n, h), 0.0), u_shininess) * u_glossiness;
            float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.35 * u_glossiness;
            color += u_lightColor * highlight * lit + u_ambientSky * rim;
        }
    }
    color += v_emission;
    if (u_fogOn == 1) {
        float d = length(toEye);
        float f = clamp((d - u_fogRange.x) / max(u_fogRange.y - u_fogRange.x, 0.001), 0.0, 1.0);
        color = mix(color, u_fogColor, f);
    }
    o_color = vec4(color + dither, albedo.a);
}
)";

// Positions and instance matrices use the same locations as in kLitVertex, so one vertex layout
// can feed both programs. The world position must be computed the same way in both too, or shadows
// would drift away from the objects that cast them.
const char* const kDepthVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 3) in mat4 a_model;  // per instance
uniform mat4 u_lightViewProj;
void main() {
    gl_Position = u_lightViewProj * (a_model * vec4(a_position, 1.0));
}
)";

// GLES 3.0 will not link a program without a fragment shader, so this one exists with an empty
// body. The rasteriser writes the interpolated depth by itself, and that depth is all the shadow
// lookup needs.
const char* const kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Vertices arrive already in world space, so there is no model matrix and quads with different
// placements can share one draw. v_world is passed on only to measure the fog distance.
const char* const kQuadVertex = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_viewProj;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_world;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_world = a_position;
    gl_Position = u_viewProj * vec4(a_position, 1.0);
}
)";

// Discarding below 0.004 drops alpha 0 and 1 of 255 (1/255 is about 0.0039) but keeps 2, and a
// discarded pixel writes no depth either. Fog changes the colour and leaves alpha alone, so a
// distant quad takes on the fog colour without growing more opaque. The formula must stay equal to
// the one in kLitFragment so quads and solid objects at one distance match: with a range of 10 to
// 30, a distance of 15 gives 0.25 in both.
const char* const kQuadFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_world;
uniform sampler2D u_texture;
uniform vec3 u_eye;
uniform int u_fogOn;
uniform vec3 u_fogColor;
uniform vec2 u_fogRange;
out vec4 o_color;
void main() {
    vec4 c = v_color * texture(u_texture, v_uv);
    if (c.a < 0.004) discard;
    if (u_fogOn == 1) {
        float d = length(u_eye - v_world);
        float f = clamp((d - u_fogRange.x) / max(u_fogRange.y - u_fogRange.x, 0.001), 0.0, 1.0);
        c.rgb = mix(c.rgb, u_fogColor, f);
    }
    o_color = c;
}
)";

// Draws one triangle from gl_VertexID alone, with no attributes: ids 0, 1 and 2 give p = (0,0),
// (2,0) and (0,2), hence clip corners (-1,-1), (3,-1) and (-1,3). It covers the whole viewport
// without a diagonal seam, and v_uv runs from 0 to 1 over the visible part. The draw call must ask
// for three vertices starting at 0.
const char* const kEdgeVertex = R"(#version 300 es
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Edge smoothing after the scene is drawn (a small FXAA): where the luma changes across a
// pixel, blend along the edge's direction. A quarter of the cost of 4x multisampling on a
// software rasteriser, and the interface drawn after it stays sharp.
const char* const kEdgeFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D u_scene;
uniform vec2 u_texel;
uniform ivec2 u_origin;  // window pixel of the scene's bottom-left corner
out vec4 o_color;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float LumaAt(ivec2 p) { return Luma(texelFetch(u_scene, p, 0).rgb); }
void main() {
    // Whole texels first (no filtering): most pixels stop after these five reads.
    ivec2 p = ivec2(gl_FragCoord.xy) - u_origin;
    ivec2 hi_ = textureSize(u_scene, 0) - 1;
    vec3 m = texelFetch(u_scene, p, 0).rgb;
    float lm = Luma(m);
    float nw = LumaAt(clamp(p + ivec2(-1, 1), ivec2(0), hi_));
    float ne = LumaAt(clamp(p + ivec2(1, 1), ivec2(0), hi_));
    float sw = LumaAt(clamp(p + ivec2(-1, -1), ivec2(0), hi_));
    float se = LumaAt(clamp(p + ivec2(1, -1), ivec2(0), hi_));
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    if (hi - lo < max(0.0312, hi * 0.125)) {
        o_color = vec4(m, 1.0);
        return;
    }
    // Along the edge: the luma gradient turned a quarter (v_uv's y points up).
    vec2 dir = vec2((sw + se) - (nw + ne), (ne + se) - (nw + sw));
    float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * u_texel;
    vec3 a = 0.5 * (texture(u_scene, v_uv - dir * (1.0 / 6.0)).rgb +
                    texture(u_scene, v_uv + dir * (1.0 / 6.0)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(u_scene, v_uv - dir * 0.5).rgb +
                               texture(u_scene, v_uv + dir * 0.5).rgb);
    float lb = Luma(b);
    o_color = vec4(lb < lo || lb > hi ? a : b, 1.0);
}
)";

// Positions are in the units of u_viewSize, from the bottom-left corner with y up: in an 800 by
// 600 view, (400, 600) lands at clip (0, 1), the middle of the top edge. The rect and params
// values are interpolated, not flat, so all vertices of one shape must carry the same ones; only
// a_local has to vary across it.
const char* const kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_color2;
layout(location = 4) in vec2 a_local;
layout(location = 5) in vec4 a_rect;
layout(location = 6) in vec4 a_params;
layout(location = 7) in vec4 a_params2;
uniform vec2 u_viewSize;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_color2;
out vec2 v_local;
out vec4 v_rect;
out vec4 v_params;
out vec4 v_params2;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_color2 = a_color2;
    v_local = a_local;
    v_rect = a_rect;
    v_params = a_params;
    v_params2 = a_params2;
    gl_Position = vec4(a_position / u_viewSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Kinds 1 and 2 cut a picture to a rounded box or ellipse, 3 is distance-field text, and others
// stay a plain tinted picture. In text, texel 128 is the outline: texel 136 at 8 steps per pixel
// and scale 2 lies 2 pixels inside. Adding 0.5 before int() absorbs interpolation error. Methods 1
// and 2 fill along x or y: half width 50 and amount 0.25 keep the first 25 pixels. Other methods
// sweep an angle from the origin side, counter-clockwise unless v_params2.x is positive; origin 0
// with 0.25 keeps the quarter from bottom to right.
const char* const kUiFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_color2;
in vec2 v_local;
in vec4 v_rect;
in vec4 v_params;
in vec4 v_params2;
uniform sampler2D u_texture;  // pictures
uniform sampler2D u_glyphs;   // text pages (one channel)
out vec4 o_color;
const float kTau = 6.28318530718;
float RoundedBox(vec2 p, vec2 half_, float r) {
    vec2 q = abs(p) - (half_ - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float Ellipse(vec2 p, vec2 half_) {
    vec2 h = max(half_, vec2(0.001));
    return (length(p / h) - 1.0) * min(h.x, h.y);
}
void main() {
    int kind = int(v_params.x + 0.5);
    vec4 c;
    if (kind == 3) {
        // Signed distance in screen pixels: field steps per pixel in w, text scale in z.
        float d = (texture(u_glyphs, v_uv).r * 255.0 - 128.0) / v_params2.w * v_params2.z;
        float fill = clamp(d + 0.5, 0.0, 1.0);
        float ow = v_params2.y;
        if (ow > 0.0) {
            float edge = clamp(d + ow + 0.5, 0.0, 1.0);
            float af = v_color.a * fill;
            float ao = v_color2.a * edge * (1.0 - fill);
            float a = af + ao;
            c = vec4((v_color.rgb * af + v_color2.rgb * ao) / max(a, 0.0001), a);
        } else {
            c = vec4(v_color.rgb, v_color.a * fill);
        }
    } else {
        c = v_color * texture(u_texture, v_uv);
        if (kind == 1 || kind == 2) {
            float d = kind == 1 ? RoundedBox(v_local, v_rect.xy, v_rect.z) : Ellipse(v_local, v_rect.xy);
            float aa = max(v_rect.w, 1.0);
            c.a *= clamp(0.5 - d / aa, 0.0, 1.0);
        }
    }
    int method = int(v_params.y + 0.5);
    if (method != 0) {
        float amount = v_params.z;
        int origin = int(v_params.w + 0.5);
        vec2 h = max(v_rect.xy, vec2(0.001));
        if (method == 1 || method == 2) {
            float pos = method == 1 ? v_local.x : v_local.y;
            float half_ = method == 1 ? h.x : h.y;
            float along = origin == 0 ? pos + half_ : half_ - pos;
            c.a *= clamp(amount * 2.0 * half_ - along + 0.5, 0.0, 1.0);
        } else {
            vec2 o = origin == 0 ? vec2(0, -1) : origin == 1 ? vec2(1, 0) : origin == 2 ? vec2(0, 1) : vec2(-1, 0);
            vec2 p = v_local / h;
            float ccw = atan(o.x * p.y - o.y * p.x, dot(o, p));
            float a = v_params2.x > 0.0 ? -ccw : ccw;
            if (a < 0.0) a += kTau;
            if (a / kTau > amount) c.a = 0.0;
        }
    }
    if (c.a <= 0.0) discard;
    o_color = c;
}
)";

}  // namespace engine::gl
