#pragma once

// A scan or model file (STL, PLY, OBJ) in 3D on a page of its own (a side panel on
// wide windows): a doctor's file before it is sent, a file of an order after it is
// downloaded. "Bekor qilish" while the file is read closes the page; closing the page
// stops the reading.

#include <QWidget>

class MeshPreview;

class MeshPage : public QWidget {
    Q_OBJECT
public:
    MeshPage(const QString &title, const QString &path, QWidget *parent = nullptr);

    MeshPreview *preview() const { return preview_; }

private:
    MeshPreview *preview_;
};

// Opens the 3D file at `path` beside or over `context`.
void openMeshPage(QWidget *context, const QString &title, const QString &path);
