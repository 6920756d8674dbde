/*
 * Collects geometry for drawing: paths of lines and curves, and fixed-size batches of line
 * segments and rectangles. An accessor from createAccessor writes straight into the path's own
 * record, so getBounds sees each figure at once, with no commit step. The batches allocate their
 * array in create; addLine and addRect then fill it from the front and refuse with kResultFalse
 * once it is full. Each queryInterface tries the object's own interfaces first and leaves the rest
 * to FObject.
 */
#include "quartzgraphicspath.h"

#include <new>

namespace Graphics
{

//------------------------------------------------------------------------
// QuartzGraphicsPath

tresult QuartzGraphicsPath::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IGraphicsPath> (this, _iid, obj) || answerInterface<IQuartzGraphicsPath> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

IGraphicsPathAccessor* QuartzGraphicsPath::createAccessor ()
{
	return new QuartzGraphicsPathAccessor (path);
}

tresult QuartzGraphicsPath::getBounds (RectD& bounds)
{
	bounds = path.bounds ();
	return kResultOk;
}

//------------------------------------------------------------------------
// QuartzGraphicsPathAccessor

tresult QuartzGraphicsPathAccessor::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IGraphicsPathAccessor> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

tresult QuartzGraphicsPathAccessor::moveTo (const PointD& point)
{
	path.moveTo (point);
	return kResultOk;
}

tresult QuartzGraphicsPathAccessor::closeFigure (int32 close)
{
	// Only the low byte decides: 1 closes the figure, 0x100 leaves it open, and both return
	// kResultOk.
	if (static_cast<uint8> (close) != 0)
		path.close ();
	return kResultOk;
}

tresult QuartzGraphicsPathAccessor::lineTo (const PointD& point)
{
	path.lineTo (point);
	return kResultOk;
}

tresult QuartzGraphicsPathAccessor::curveTo (const PointD& control1, const PointD& control2, const PointD& end)
{
	path.curveTo (control1, control2, end);
	return kResultOk;
}

//------------------------------------------------------------------------
// QuartzFastLines

QuartzFastLines* QuartzFastLines::create (int32 count)
{
	int64 capacity = count < 0 ? 2000 : int64 (count) * 2; // 64 bits: 2n cannot overflow
	auto* lines = new QuartzFastLines;
	// A count of 0 allocates nothing: points stays null and capacity 0, so addLine refuses before
	// it touches the array.
	if (capacity > 0)
	{
		lines->points = new (std::nothrow) PointD[static_cast<size_t> (capacity)];
		if (!lines->points)
		{
			// points is still null here, which delete[] in the destructor accepts.
			lines->release ();
			return nullptr;
		}
	}
	lines->capacity = capacity;
	return lines;
}

QuartzFastLines::~QuartzFastLines ()
{
	delete[] points;
}

tresult QuartzFastLines::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IFastLines> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

tresult QuartzFastLines::addLine (const PointD& p1, const PointD& p2)
{
	// Both points must fit, so a line is never half stored. After create (3) the capacity is 6:
	// the third line starts at used 4 and fits, a fourth at 6 is refused.
	if (capacity < int64 (used) + 2)
		return kResultFalse;
	points[used] = p1;
	points[used + 1] = p2;
	used += 2;
	return kResultOk;
}

//------------------------------------------------------------------------
// QuartzFastRects

QuartzFastRects* QuartzFastRects::create (int32 count)
{
	// Counted in whole rectangles, one slot each, where a line takes two.
	int32 capacity = count < 0 ? 1000 : count;
	auto* batch = new QuartzFastRects;
	if (capacity > 0)
	{
		batch->rects = new (std::nothrow) RectD[static_cast<size_t> (capacity)];
		if (!batch->rects)
		{
			batch->release ();
			return nullptr;
		}
	}
	batch->capacity = capacity;
	return batch;
}

QuartzFastRects::~QuartzFastRects ()
{
	delete[] rects;
}

tresult QuartzFastRects::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IFastRects> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

tresult QuartzFastRects::addRect (const RectD& rect)
{
	if (capacity < used + 1)
		return kResultFalse;
	rects[used++] = rect;
	return kResultOk;
}

} // namespace Graphics
