#include "ui/graphics/graphicsfactory.h"

#include "core/classfactory.h"
#include "platform/graphics/igraphics.h"
#include "ui/app/uiservices.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ufont.h"

#include <cmath>
#include <utility>

IRealtimeTranslator* IRealtimeTranslator::instance = nullptr;

namespace
{

// Reachable for the life of the process unless the application replaces it.
Graphics::IFactory* theFactory = nullptr;

// The application's seams to the drawing factory: its fonts folder at start,
// the factory's release at the end of the tear-down (faces first).
const bool drawingServicesInstalled = [] {
	UIServices& services = uiServices ();
	if (!services.registerFontFolder)
		services.registerFontFolder = [] (const FNPath& folder) { return UFont::registerFontFolder (folder); };
	if (!services.releaseDrawingFactory)
		services.releaseDrawingFactory = [] {
			UFontFaceCache::instance ().clear ();
			setGraphicsFactory (nullptr);
		};
	return true;
}();

MetaClass factoryRecord (nullptr, createGraphicsFactory, Graphics::IFactory::iid.toTUID (), nullptr, 0);

} // namespace

Graphics::IFactory* getGraphicsFactory (bool create)
{
	if (!theFactory && create)
		theFactory = Graphics::createPlatformGraphicsFactory ("default");
	return theFactory;
}

void setGraphicsFactory (Graphics::IFactory* factory)
{
	if (factory)
		factory->addRef ();
	if (Graphics::IFactory* old = std::exchange (theFactory, factory))
		old->release ();
}

FUnknown* createGraphicsFactory ()
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	if (factory)
		factory->addRef ();
	return factory;
}

//--- Paths -----------------------------------------------------------------

namespace
{

// A new path with its builder; false when the factory makes none.
struct PathBuilder
{
	Graphics::IGraphicsPath* path = nullptr;
	Graphics::IGraphicsPathAccessor* accessor = nullptr;

	PathBuilder ()
	{
		path = createGraphicsPath ();
		if (path)
			accessor = path->createAccessor ();
	}
	~PathBuilder ()
	{
		if (accessor)
			accessor->release ();
		if (path)
			path->release ();
	}
	bool ok () const { return accessor != nullptr; }
	Graphics::IGraphicsPath* take ()
	{
		if (accessor)
			accessor->release ();
		accessor = nullptr;
		return std::exchange (path, nullptr);
	}
};

// One degree in single precision, as the arc steps by it.
constexpr float kPathOneDegree = 0.017453292f;
/** Sweeps beyond this many full turns draw the same circles again: the
 * walk stops there so that a huge finite sweep still ends soon. */
constexpr double kPathMostTurns = 1024.0;

} // namespace

Graphics::IGraphicsPath* createGraphicsPath ()
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	return factory ? factory->createGraphicsPath () : nullptr;
}

bool writePiePath (Graphics::IGraphicsPathAccessor& a, float startAngle, float sweepAngle, const Graphics::RectD& rect)
{
	if (sweepAngle == 0.0f || !std::isfinite (sweepAngle) || !std::isfinite (startAngle))
		return false;
	using Graphics::PointD;
	const double rx = rect.width / 2.0, ry = rect.height / 2.0;
	const PointD centre {rect.left + rx, rect.top + ry};
	auto at = [&] (double angle) { return PointD {rect.left + rx + rx * std::cos (angle), rect.top + ry + ry * std::sin (angle)}; };
	a.moveTo (centre);
	a.lineTo (at (startAngle));
	// The remaining sweep shrinks by one degree a point until it is used up,
	// in single precision. Below the cap every subtraction makes progress,
	// so the walk always ends; a sweep beyond it only repeats circles.
	float remaining = std::fmin (sweepAngle, float (kPathMostTurns * 2.0 * M_PI));
	float angle = startAngle;
	while (remaining > 0.0f)
	{
		angle += kPathOneDegree;
		remaining -= kPathOneDegree;
		a.lineTo (at (angle));
	}
	a.lineTo (centre);
	a.closeFigure (1);
	return true;
}

void writeRoundRectPath (Graphics::IGraphicsPathAccessor& a, const Graphics::RectD& rect, double radius)
{
	using Graphics::PointD;
	const double l = rect.left, t = rect.top, w = rect.width, h = rect.height, r = l + w, b = t + h;
	if (radius == -1)
		radius = w / 10.0;
	const double cx = std::fmin (radius, w / 2.0), cy = std::fmin (radius, h / 2.0);
	a.moveTo (PointD {l + cx, t});
	if (radius < w / 2.0)
		a.lineTo (PointD {r - radius, t});
	a.curveTo (PointD {r, t}, PointD {r, t}, PointD {r, t + cy});
	if (radius < h / 2.0)
		a.lineTo (PointD {r, b - radius});
	a.curveTo (PointD {r, b}, PointD {r, b}, PointD {r - cx, b});
	if (radius < w / 2.0)
		a.lineTo (PointD {l + radius, b});
	a.curveTo (PointD {l, b}, PointD {l, b}, PointD {l, b - cy});
	if (radius < h / 2.0)
		a.lineTo (PointD {l, t + radius});
	a.curveTo (PointD {l, t}, PointD {l, t}, PointD {l + cx, t});
	a.closeFigure (1);
}

Graphics::IGraphicsPath* createRoundRectPath (const Graphics::RectD& rect, double radius)
{
	PathBuilder b;
	if (!b.ok ())
		return nullptr;
	writeRoundRectPath (*b.accessor, rect, radius);
	return b.take ();
}

Graphics::IGraphicsPath* createPiePath (float startAngle, float sweepAngle, const Graphics::RectD& rect)
{
	if (sweepAngle == 0.0f || !std::isfinite (sweepAngle) || !std::isfinite (startAngle))
		return nullptr;
	PathBuilder b;
	if (!b.ok ())
		return nullptr;
	writePiePath (*b.accessor, startAngle, sweepAngle, rect);
	return b.take ();
}
