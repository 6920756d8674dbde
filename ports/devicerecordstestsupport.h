// The class records of the device test helpers (devicetestsupport.h):
// include this in exactly one source of each test binary that uses them.
#pragma once

#include "ports/devicetestsupport.h"

namespace devicetest {

DEFINE_DEVICE_CLASS (TestNode, &PDeviceNode::metaClass, 0);
DEFINE_DEVICE_CLASS (OtherNode, &PDeviceNode::metaClass, 0);
DEFINE_FCLASS (TestBank, &PPresetBank::metaClass, 0);

const PParameterTable* TestNode::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&TestNode::writeEnable> (kWriteEnableTag, "writeEnable", nullptr, nullptr, false, true),
	    parameterRow<&TestNode::readEnable> (kReadEnableTag, "readEnable", nullptr, nullptr, false, true),
	    parameterRow<&TestNode::displayName> (kNameTag, "name"),
	    parameterRow<&TestNode::volume> (kVolumeTag, "volume", "Volume", "Vol", true, true),
	    parameterRow<&TestNode::mode> (2000, "mode"),
	    parameterRow<&TestNode::gain> (2001, "gain", "Gain", nullptr, true, false),
	};
	static const PParameterTable table {rows, 6};
	return &table;
}

} // namespace devicetest
