#pragma once

// The weekly recap shared outside the app: drawn on its share card as an image, and saved
// as a PNG where the user picks.

#include <QtGui/QImage>

namespace quillmoor {

class QuillmoorStore;

// The store's weekly recap card as an image at two pixels per point; null when it cannot
// be drawn.
QImage recapImage(const QuillmoorStore& store);
// Saves the recap image as PNG where the user picks (the store's recapSaveDialog); a
// failed write keeps the file that was there and says why.
void exportRecap(QuillmoorStore& store);

}  // namespace quillmoor
