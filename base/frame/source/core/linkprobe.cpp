// A class that nothing refers to: it reaches the class registry only through
// this file's static initialiser. The tests look it up by name to prove that
// the foundation library is linked whole, as every module that registers
// classes, hooks or literals relies on.
#include "core/classfactory.h"

namespace
{

class LinkProbe : public FObject
{
public:
	DECLARE_FCLASS (LinkProbe, FObject)
};

} // namespace

DEFINE_FCLASS (LinkProbe, nullptr, 0);
