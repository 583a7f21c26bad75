// host library
