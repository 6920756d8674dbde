// Graphics paths, their builders, and the line and rectangle batches that a
// draw device draws with one call each. Made by the factory
// (createGraphicsPath) and the draw device (createFastLines,
// createFastRects). One thread at a time; nothing locks.
#pragma once

#include "core/fobject.h"
#include "nativepath.h"
#include "platform/graphics/igraphics.h"

namespace Graphics
{

/** A path of figures; owns its path record. */
class QuartzGraphicsPath : public FObject, public IGraphicsPath, public IQuartzGraphicsPath
{
public:
	DECLARE_FCLASS (QuartzGraphicsPath, FObject)

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IGraphicsPath
	IGraphicsPathAccessor* createAccessor () override;
	tresult getBounds (RectD& bounds) override;
	// IQuartzGraphicsPath
	NativePath* getNativePath () override { return &path; }

private:
	NativePath path;
};

/** Adds figures to a path record it borrows: the caller keeps the path alive
 * while it builds. */
class QuartzGraphicsPathAccessor : public FObject, public IGraphicsPathAccessor
{
public:
	DECLARE_FCLASS (QuartzGraphicsPathAccessor, FObject)

	explicit QuartzGraphicsPathAccessor (NativePath& path) : path (path) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult moveTo (const PointD& point) override;
	tresult closeFigure (int32 close) override;
	tresult lineTo (const PointD& point) override;
	tresult curveTo (const PointD& control1, const PointD& control2, const PointD& end) override;

private:
	NativePath& path;
};

/** A fixed number of line segments, two points each; allocated once. */
class QuartzFastLines : public FObject, public IFastLines
{
public:
	DECLARE_FCLASS (QuartzFastLines, FObject)

	/** A batch for count lines (negative: 1000); null when the points cannot
	 * be allocated. */
	static QuartzFastLines* create (int32 count);
	~QuartzFastLines () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult addLine (const PointD& p1, const PointD& p2) override;

	const PointD* getPoints () const { return points; }
	int32 getUsed () const { return used; }

private:
	QuartzFastLines () = default;
	PointD* points = nullptr;
	int32 used = 0;     // points, always even
	int64 capacity = 0; // points
};

/** A fixed number of rectangles; allocated once. */
class QuartzFastRects : public FObject, public IFastRects
{
public:
	DECLARE_FCLASS (QuartzFastRects, FObject)

	/** A batch for count rectangles (negative: 1000); null when they cannot
	 * be allocated. */
	static QuartzFastRects* create (int32 count);
	~QuartzFastRects () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult addRect (const RectD& rect) override;

	const RectD* getRects () const { return rects; }
	int32 getUsed () const { return used; }

private:
	QuartzFastRects () = default;
	RectD* rects = nullptr;
	int32 used = 0;
	int32 capacity = 0;
};

/** Answers the interface when iid is T's, adding a reference; the one
 * pattern of every back-end object's queryInterface. */
template <class T, class Self> bool answerInterface (Self* self, const TUID _iid, void** obj)
{
	if (!T::iid.equals (_iid))
		return false;
	self->FObject::addRef ();
	*obj = static_cast<T*> (self);
	return true;
}

} // namespace Graphics
