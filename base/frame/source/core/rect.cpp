#include "core/rect.h"

#include <cmath>

double Point::length () const
{
	return std::sqrt (double (x) * x + double (y) * y);
}

double Point::distance (const Point& other) const
{
	double dx = double (x) - other.x;
	double dy = double (y) - other.y;
	return std::sqrt (dx * dx + dy * dy);
}

double Point::angleTo (const Point& other) const
{
	return std::atan ((double (other.y) - y) / (double (other.x) - x));
}

Point Point::projectOnto (const Point& direction) const
{
	double divisor = double (direction.x) * direction.x + double (direction.y) * direction.y;
	if (divisor == 0)
		divisor = 1;
	double t = (double (direction.x) * x + double (direction.y) * y) / divisor;
	return Point (int32 (direction.x * t), int32 (direction.y * t));
}

bool Rect::subtract (const Rect& o)
{
	if (o.left <= left && o.top <= top && o.right >= right && o.bottom >= bottom)
	{
		*this = Rect ();
		return false;
	}
	int32 l = maxOf (left, o.left);
	int32 r = maxOf (l, minOf (right, o.right));
	int32 t = maxOf (top, o.top);
	int32 b = maxOf (t, minOf (bottom, o.bottom));
	if (r <= l || b <= t)
		return !isEmpty ();
	if (r - l >= right - left)
	{
		if (top < t)
			bottom = t;
		else if (b < bottom)
			top = b;
	}
	if (b - t >= bottom - top)
	{
		if (left < l)
			right = l;
		else if (r < right)
			left = r;
	}
	return !isEmpty ();
}

bool Rect::clipLine (Point& start, Point& end) const
{
	if (contains (start) && contains (end))
		return true;
	int32 dx = end.x - start.x;
	int32 dy = end.y - start.y;
	double u0 = 0;
	double u1 = 1;
	const double p[4] = {-double (dx), double (dx), -double (dy), double (dy)};
	const double q[4] = {double (start.x) - left, double (right) - start.x, double (start.y) - top,
	                     double (bottom) - start.y};
	for (int i = 0; i < 4; i++)
	{
		if (p[i] == 0)
		{
			if (q[i] < 0)
				return false;
			continue;
		}
		double ratio = q[i] / p[i];
		if (p[i] < 0)
		{
			if (ratio > u1)
				return false;
			u0 = ratio > u0 ? ratio : u0;
		}
		else
		{
			if (ratio < u0)
				return false;
			u1 = ratio < u1 ? ratio : u1;
		}
	}
	Point from (start);
	if (u1 < 1)
		end = Point (from.x + int32 (u1 * dx), from.y + int32 (u1 * dy));
	if (u0 > 0)
		start = Point (from.x + int32 (u0 * dx), from.y + int32 (u0 * dy));
	return true;
}
