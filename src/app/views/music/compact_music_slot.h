#pragma once

// The one-row now-playing strip of the pane column: what plays (a click opens the music
// page) and previous, play/pause and next, without leaving the current pane.

#include <optional>

#include <QtWidgets/QWidget>

#include "core/music/now_playing_track.h"

class QHBoxLayout;
class QLabel;

namespace quillmoor {

class QuillmoorButton;
class QuillmoorStore;

class CompactMusicSlot : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 40;

    explicit CompactMusicSlot(QuillmoorStore& store, QWidget* parent = nullptr);

    // The track shown: the self-check's fixture first, else the player's.
    std::optional<NowPlayingTrack> shownTrack() const;
    QuillmoorButton* openButton() const { return m_open; }
    const QString& firstLine() const { return m_firstText; }
    const QString& secondLine() const { return m_secondText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QuillmoorStore& m_store;
    QuillmoorButton* m_open;
    QLabel* m_first;
    QLabel* m_second;
    QString m_firstText;
    QString m_secondText;
    QWidget* m_transport = nullptr;
    QHBoxLayout* m_row;
    std::optional<NowPlayingTrack> m_builtTrack;
    bool m_built = false;
};

}  // namespace quillmoor
