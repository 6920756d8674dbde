// UPoint and URect: the object forms of the foundation's Point and Rect, as
// the user interface passes them around (messages own them, containers keep
// them). The arithmetic is that of Point and Rect.
#pragma once

#include "core/rect.h"
#include "objects/cmobject.h"

class FStreamer;

class UPoint : public CmObject, public Point
{
public:
	DECLARE_CMCLASS (UPoint, CmObject)

	UPoint () = default;
	UPoint (int32 x, int32 y) : Point (x, y) {}
	explicit UPoint (const Point& p) : Point (p) {}
	UPoint (const UPoint& other) : CmObject (other), Point (other) {}
	UPoint& operator= (const UPoint& other)
	{
		Point::operator= (other);
		return *this;
	}
	UPoint& operator= (const Point& other)
	{
		Point::operator= (other);
		return *this;
	}
	bool operator== (const UPoint& other) const { return x == other.x && y == other.y; }
	bool operator== (const Point& other) const { return x == other.x && y == other.y; }

	/** Attribute form: integers "H" (x) and "V" (y); loading leaves a field
	 * whose attribute is absent unchanged. Both answer true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** Binary form: x, then y, signed 32-bit in the streamer's byte order; a
	 * field that cannot be read becomes 0. True when the archive's status is
	 * 0 afterwards. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
	/** The same two integers straight on a streamer; false on a short read
	 * or write. */
	bool readFrom (FStreamer& stream);
	bool writeTo (FStreamer& stream) const;
};

class URect : public CmObject, public Rect
{
public:
	DECLARE_CMCLASS (URect, CmObject)

	URect () = default;
	URect (int32 l, int32 t, int32 r, int32 b) : Rect (l, t, r, b) {}
	explicit URect (const Rect& r) : Rect (r) {}
	URect (const URect& other) : CmObject (other), Rect (other) {}
	URect& operator= (const URect& other)
	{
		Rect::operator= (other);
		return *this;
	}
	URect& operator= (const Rect& other)
	{
		Rect::operator= (other);
		return *this;
	}

	/** Attribute form: integers "L", "T", "R", "B"; loading leaves a field
	 * whose attribute is absent unchanged. Both answer true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** Binary form: top, left, bottom, right (in that order), signed 32-bit
	 * in the streamer's byte order; a field that cannot be read becomes 0.
	 * True when the archive's status is 0 afterwards. */
	bool load (FArchive& archive) override;
	bool store (FArchive& archive) override;
};
