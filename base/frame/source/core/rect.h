// Integer geometry of the user interface: points and rectangles.
//
// A Rect covers the half-open ranges left <= x < right and top <= y < bottom
// and is empty when left >= right or top >= bottom. No operation normalises a
// rectangle (swaps reversed coordinates). Plain values: no allocation, no
// locking; the tests and moves are inline because drawing and hit testing
// call them at very high rates.
#pragma once

#include "core/ftypes.h"

struct Rect;

struct Point
{
	int32 x;
	int32 y;

	constexpr Point () : x (0), y (0) {}
	constexpr Point (int32 x, int32 y) : x (x), y (y) {}

	constexpr bool operator== (const Point& other) const = default;

	// Inside the rectangle's half-open area.
	constexpr bool isInside (const Rect& r) const;
	// Clamps x to left..right and y to top..bottom, both ends included (a
	// point may end on the right or bottom edge); true.
	constexpr bool bound (const Rect& r);

	double length () const;
	double distance (const Point& other) const;
	// atan of the slope towards the other point, in radians (equal x gives
	// plus or minus pi/2).
	double angleTo (const Point& other) const;
	// The projection onto a direction, each coordinate truncated toward zero;
	// a zero direction divides by 1.
	Point projectOnto (const Point& direction) const;
};

struct Rect
{
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;

	constexpr Rect () : left (0), top (0), right (0), bottom (0) {}
	constexpr Rect (int32 l, int32 t, int32 r, int32 b) : left (l), top (t), right (r), bottom (b) {}
	constexpr Rect (const Rect&) = default;
	constexpr Rect& operator= (const Rect&) = default;

	constexpr int32 getWidth () const { return right - left; }
	constexpr int32 getHeight () const { return bottom - top; }
	constexpr Rect& assign (const Rect& other) { return *this = other; }
	constexpr Rect& copyTo (Rect& target) const { return target = *this; }

	constexpr bool isEmpty () const { return left >= right || top >= bottom; }
	constexpr bool contains (const Point& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
	constexpr bool containsBoth (const Point& a, const Point& b) const { return contains (a) && contains (b); }
	// An equal rectangle is contained.
	constexpr bool containsRect (const Rect& o) const
	{
		return o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom;
	}
	constexpr bool equals (const Rect& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
	constexpr bool differs (const Rect& o) const { return !equals (o); }
	constexpr bool operator== (const Rect& o) const { return equals (o); }

	// Rectangles that only touch along an edge count as overlapping.
	constexpr bool overlapsHorizontally (const Rect& o) const { return minOf (right, o.right) >= maxOf (left, o.left); }
	constexpr bool overlapsVertically (const Rect& o) const { return minOf (bottom, o.bottom) >= maxOf (top, o.top); }
	constexpr bool intersects (const Rect& o) const { return overlapsHorizontally (o) && overlapsVertically (o); }
	constexpr int32 overlapWidth (const Rect& o) const
	{
		return maxOf (minOf (right, o.right) - maxOf (left, o.left), 0);
	}
	constexpr int32 overlapHeight (const Rect& o) const
	{
		return maxOf (minOf (bottom, o.bottom) - maxOf (top, o.top), 0);
	}

	// The common part (width or height 0 counts); false and (0, 0, 0, 0)
	// when there is none. The result may be this rectangle.
	constexpr bool intersect (const Rect& o, Rect& result) const
	{
		Rect common (maxOf (left, o.left), maxOf (top, o.top), minOf (right, o.right), minOf (bottom, o.bottom));
		bool ok = common.right >= common.left && common.bottom >= common.top;
		result = ok ? common : Rect ();
		return ok;
	}
	// Becomes the bounding box of both; an empty rectangle becomes a copy of
	// the other. False, unchanged, when the other is empty.
	constexpr bool unite (const Rect& o)
	{
		if (o.isEmpty ())
			return false;
		if (isEmpty ())
			*this = o;
		else
			*this = Rect (minOf (left, o.left), minOf (top, o.top), maxOf (right, o.right), maxOf (bottom, o.bottom));
		return true;
	}
	// Removes the other where the remainder is still one rectangle; an
	// overlap in the middle of an edge or of the area changes nothing.
	// False when nothing is left.
	bool subtract (const Rect& other);

	constexpr Rect& moveTo (const Point& p)
	{
		right += p.x - left;
		bottom += p.y - top;
		left = p.x;
		top = p.y;
		return *this;
	}
	// Positive amounts shrink, negative ones enlarge.
	constexpr Rect& inset (int32 d) { return inset (d, d, d, d); }
	constexpr Rect& inset (int32 dx, int32 dy) { return inset (dx, dy, dx, dy); }
	constexpr Rect& inset (int32 l, int32 t, int32 r, int32 b)
	{
		left += l;
		top += t;
		right -= r;
		bottom -= b;
		return *this;
	}
	// A rectangle larger than the other sticks out by the larger half on
	// the right (or bottom).
	constexpr Rect& centerHorizontally (const Rect& o)
	{
		int32 width = getWidth ();
		left = o.left + (o.getWidth () - width) / 2;
		right = left + width;
		return *this;
	}
	constexpr Rect& centerVertically (const Rect& o)
	{
		int32 height = getHeight ();
		top = o.top + (o.getHeight () - height) / 2;
		bottom = top + height;
		return *this;
	}
	constexpr Rect& centerIn (const Rect& o) { return centerHorizontally (o).centerVertically (o); }
	// Shifts the rectangle (size kept) into the bounds; false, unchanged,
	// when it is wider or taller than they are.
	constexpr bool moveInside (const Rect& bounds)
	{
		if (getWidth () > bounds.getWidth () || getHeight () > bounds.getHeight ())
			return false;
		int32 dx = left < bounds.left ? bounds.left - left : right > bounds.right ? bounds.right - right : 0;
		int32 dy = top < bounds.top ? bounds.top - top : bottom > bounds.bottom ? bounds.bottom - bottom : 0;
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return true;
	}
	constexpr Point& bound (Point& p) const
	{
		p.bound (*this);
		return p;
	}

	// Clips the segment to the closed bounds (left..right, top..bottom);
	// false, points unchanged, when it misses the rectangle.
	bool clipLine (Point& start, Point& end) const;
	bool intersectsLine (const Point& a, const Point& b) const
	{
		Point start (a), end (b);
		return clipLine (start, end);
	}

private:
	static constexpr int32 minOf (int32 a, int32 b) { return a < b ? a : b; }
	static constexpr int32 maxOf (int32 a, int32 b) { return a > b ? a : b; }
};

constexpr bool Point::isInside (const Rect& r) const
{
	return r.contains (*this);
}

constexpr bool Point::bound (const Rect& r)
{
	x = x < r.left ? r.left : x > r.right ? r.right : x;
	y = y < r.top ? r.top : y > r.bottom ? r.bottom : y;
	return true;
}
