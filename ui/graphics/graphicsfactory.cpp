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
		if (Graphics::IFactory* factory = getGraphicsFactory (true))
			path = factory->createGraphicsPath ();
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

constexpr double kOneDegree = 0.017453292519943295;
// Control-point distance of a quarter circle drawn as one cubic curve.
constexpr double kKappa = 0.5522847498307936;

} // namespace

Graphics::IGraphicsPath* makeRoundRectPath (const Graphics::RectD& rect, double radius)
{
	PathBuilder b;
	if (!b.ok ())
		return nullptr;
	double l = rect.left, t = rect.top, r = rect.left + rect.width, btm = rect.top + rect.height;
	double w = r - l, h = btm - t;
	if (radius == -1)
		radius = w / 10.0;
	double rx = std::fmax (0.0, std::fmin (radius, w / 2.0));
	double ry = std::fmax (0.0, std::fmin (radius, h / 2.0));
	double kx = rx * kKappa, ky = ry * kKappa;
	using Graphics::PointD;
	auto* a = b.accessor;
	a->moveTo (PointD {l + rx, t});
	a->lineTo (PointD {r - rx, t});
	a->curveTo (PointD {r - rx + kx, t}, PointD {r, t + ry - ky}, PointD {r, t + ry});
	a->lineTo (PointD {r, btm - ry});
	a->curveTo (PointD {r, btm - ry + ky}, PointD {r - rx + kx, btm}, PointD {r - rx, btm});
	a->lineTo (PointD {l + rx, btm});
	a->curveTo (PointD {l + rx - kx, btm}, PointD {l, btm - ry + ky}, PointD {l, btm - ry});
	a->lineTo (PointD {l, t + ry});
	a->curveTo (PointD {l, t + ry - ky}, PointD {l + rx - kx, t}, PointD {l + rx, t});
	a->closeFigure (1);
	return b.take ();
}

Graphics::IGraphicsPath* makePieSlicePath (const Graphics::RectD& bounds, float startAngle, float sweepAngle)
{
	if (sweepAngle == 0.0f || !std::isfinite (sweepAngle) || !std::isfinite (startAngle))
		return nullptr;
	PathBuilder b;
	if (!b.ok ())
		return nullptr;
	double cx = bounds.left + bounds.width / 2.0, cy = bounds.top + bounds.height / 2.0;
	double rx = bounds.width / 2.0, ry = bounds.height / 2.0;
	using Graphics::PointD;
	auto* a = b.accessor;
	a->moveTo (PointD {cx, cy});
	double angle = startAngle;
	// A sweep beyond a full circle draws no more than the circle.
	double remaining = std::fmin (std::fabs (double (sweepAngle)), 2 * M_PI);
	double step = sweepAngle > 0 ? kOneDegree : -kOneDegree;
	// Bounded: at most one point a degree of sweep (a full circle is 360).
	a->lineTo (PointD {cx + rx * std::cos (angle), cy + ry * std::sin (angle)});
	while (remaining > 0)
	{
		double d = std::fmin (remaining, kOneDegree);
		angle += step > 0 ? d : -d;
		remaining -= kOneDegree;
		a->lineTo (PointD {cx + rx * std::cos (angle), cy + ry * std::sin (angle)});
	}
	a->closeFigure (1);
	return b.take ();
}
