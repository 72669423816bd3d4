#pragma once

#include "ui/DashboardView.h"

class Store;

// The page of each dashboard tab, handed to the frame, which lives below the pages and cannot
// name them.
DashboardPages dashboardPages(Store& store);
