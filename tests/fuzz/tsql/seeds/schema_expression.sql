(isnull([price],(0)) * [qty] + convert(int,substring([code],(1),(2))))
