// Format engine: explicit instantiations for the narrow and wide streams.
