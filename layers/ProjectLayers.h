#pragma once
// Between project files and document layers: the layers a project describes, the project that
// the document layers make, and the flattened picture of a stack of layers.
#include <memory>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/VantorGlobals.h"
#include "storage/VantorStorage.h"

namespace layers {

// Appends a TLayer (picture) or TTextLayer (text) for every record, bottom first, each with
// the controller, its pixels or font and text, Init(false), its place and angle and its opacity;
// returns them in record order. Layers whose rendering (text at four times its size in each
// direction, the turned copy of a turned layer) would exceed 2^28 pixels in all, or a font of
// more than 4096 pixels, raise "Invalid file format" before any layer is added.
std::vector<TLayer*> AddProjectLayers(gr::TLayerCollection& collection, const storage::TProjectData& project,
                                      IVantorController* controller);

// A record for every TLayer of the collection (text layers included) in collection order; the
// active index is that of activeLayer among them, or 0 when it is none of them.
// Reading a project places its first record unturned over the whole canvas. So when background
// is given and is not the bottom layer lying exactly so (the canvas was resized, or a layer was
// sent behind it), the layers from the bottom up to it are stored as one canvas-sized picture in
// its place, drawn as they show; the active index then counts that record as the background's.
// Opacity is stored in whole percent: the master alphas SetOpacity makes come back exactly, any
// other (155 of the 256) comes back as that of the nearest percent.
storage::TProjectData ProjectFromLayers(const gr::TLayerCollection& collection, int width, int height,
                                        const gr::TCustomLayer* activeLayer, const TLayer* background = nullptr);

// The picture as the only (background) layer of a project of its size.
storage::TProjectData ProjectFromPicture(const gr::TBitmap32& picture);

// A canvas-sized bitmap (all pixels 0) with the TLayers at collection indices 0 to upTo drawn on
// it in order, each drawn bitmap stretched into its location rounded to whole pixels, with its
// draw mode set to blend first. A negative upTo gives the empty canvas.
std::unique_ptr<gr::TBitmap32> FlattenLayersUpTo(gr::TLayerCollection& collection, int width, int height, int upTo);
// Every TLayer, as FlattenLayersUpTo draws them.
std::unique_ptr<gr::TBitmap32> FlattenLayers(gr::TLayerCollection& collection, int width, int height);
// Every TLayer not in exclude, each in its own draw mode.
std::unique_ptr<gr::TBitmap32> FlattenLayersExcept(const gr::TLayerCollection& collection, int width, int height,
                                                   const std::vector<const TLayer*>& exclude);

}  // namespace layers
