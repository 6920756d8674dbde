// ULineBatch: collects short straight lines and hands them to a draw port
// in one call per filled buffer (the device's drawLines, which other parts
// call drawLineSegments). A horizontal or vertical line that lies on the
// row or column of the line added just before it and overlaps or touches
// it is joined into that line, so runs of touching strokes (a waveform's
// columns) become one line. Lines are normalised first: horizontal ones run
// left to right, vertical ones top to bottom. Destruction flushes.
//
// Used on the stack while drawing; main thread.
#pragma once

#include "ui/graphics/upen.h"

#include <memory>

class UDrawDevice;

class ULineBatch
{
public:
	/** The views use 512 lines; the pen starts as the port's. */
	static constexpr int32 kDefaultLines = 512;

	ULineBatch (UDrawDevice& port, int32 lines = kDefaultLines);
	ULineBatch (const ULineBatch&) = delete;
	ULineBatch& operator= (const ULineBatch&) = delete;
	~ULineBatch ();

	/** The pen of the lines still to be drawn (copied). */
	void setPen (const UPen& newPen) { pen = newPen; }
	void addLine (int32 x1, int32 y1, int32 x2, int32 y2);
	/** Draws what is buffered with the batch's pen; the next line is not
	 * joined with the flushed ones. */
	void flush ();
	/** Lines buffered now. */
	int32 countLines () const { return count / 4; }

private:
	std::unique_ptr<int32[]> coordinates;
	UDrawDevice& port;
	int32 count = 0;
	int32 capacity;
	UPen pen;
};
