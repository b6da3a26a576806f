#pragma once
// The prop preview's shader programs, one drawing operation per program: an element texture (the
// picture the prop's LEDs show over time) painted over a RectShape as the prop shows it, spinning
// (animated operations) or as the LED picture of one moment (static operations). Each program is
// made from "default.vert" and its fragment file the first time its operation runs in a GL
// context and lives as long as that context. Each operation binds its program, textures and blending for the length
// of its draw only, and leaves the element texture wrapping with repeat. Main thread (GL).
//
// The symbols of the arguments: L the duration of one image column in µs, S the spacing after the
// image in columns, C the image width in columns, rpm rotations per minute, phase in turns, t the
// time inside the element in ms. An L, C or rpm that is not a finite number above 0 draws nothing.
#include "draw/RectShape.h"

#include "fw/Texture.h"

#include <string>

namespace ks::PropShaders {

// ---- animated, drawn every frame of the spinning preview ----
// `radius`: the LED strip's share of the swept radius.
void drawPoiRing(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending, bool beginAndEnd,
                 float radius, float rpm, float L, float S, float C, float phase, float startOffset, float endOffset);
void drawFanAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                     bool beginAndEnd, bool advanced, float rpm, float L, float S, float C, float phase,
                     float startOffset, float endOffset);
// `radius`: the pivot's share of the wand's half.
void drawWandAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                      bool beginAndEnd, float radius, float rpm, float L, float S, float C, float phase,
                      float startOffset, float endOffset);
void drawNimostaffAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                           bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset,
                           float endOffset);
void drawCyrWheelAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                          bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset,
                          float endOffset);
void drawAerialAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                        bool beginAndEnd, float rpm, float L, float S, float C, float phase, float startOffset,
                        float endOffset);
// `radius`: the share of the hoop's circle that its pivot turns it by.
void drawHoopAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                      bool beginAndEnd, float radius, float rpm, float L, float S, float C, float phase,
                      float startOffset, float endOffset);
// `radius`: the blade's radius in shares of the drawing's half width.
void drawBuugengAnimated(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool blending,
                         bool beginAndEnd, bool flip, bool duplicateBlade, float radius, float rpm, float L, float S,
                         float C, float phase, float startOffset, float endOffset);

// ---- static, the LED picture at time t; `playing` shows the columns of 20 ms together ----
// `split`: the strip is mirrored on two halves that meet in the middle.
void drawPoiColumn(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing, bool split,
                   float L, float S, float C, float t);
void drawFanStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing, bool advanced,
                   float L, float S, float C, float t);
void drawHoopCircle(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing,
                    float thickness, float L, float S, float C, float t);
void drawAerialStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing,
                      float thickness, float L, float S, float C, float t);
void drawBuugengStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing,
                       bool duplicateBlade, float L, float S, float C, float t);
void drawClubStatic(const gl::TextureRef& texture, const RectShape& shape, int resolution, bool playing, float L,
                    float S, float C, float t);

// A picture of the assets as a texture with the default options; throws the framework's error
// when it is missing or cannot be read.
gl::TextureRef loadPicture(const std::string& name);

// Drops every program and the club mask, so that the next draws load them again (tests that
// swap the assets).
void release();

} // namespace ks::PropShaders
