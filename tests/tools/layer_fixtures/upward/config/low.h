// A lower folder.
#pragma once
