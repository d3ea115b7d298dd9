// Hands the class factory of the graph library the maker of the analog graph object.
#pragma once

// Called once at the module's load (and by tests that go through the class factory).
void RegisterAnalogGraphObject();
